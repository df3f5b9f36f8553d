/*
 * Runs the job that writes a final AVI from the rows of an encoding list and checks the written
 * file against the two source movies. The fixture probes and decodes the sources once for the
 * suite, then opens them for each test and wires them, with a recording host, into a job. A test
 * puts rows into the host's list and runs the job. It then compares the output's packet sizes, key
 * flags and decoded audio with the ranges the rows name, and the recorded display calls with the
 * texts expected. Most runs are made on the test's own thread; one uses a worker thread, which is
 * why the recorder locks, and one a forked child with a file size limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/creation_job.h"
#include "jobs/encoding_list_host.h"
#include "jobs/win_base_thread.h"
#include "media/cavi_file.h"
#include "media/messages.h"
#include "support/low_fast_movies_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::DecodePcm;
using test::GetLowFastMovies;
using test::ProbePacket;
using test::ProbePackets;
using test::TempDir;

// Records every display call in order, one text each: "range 1000",
// "position 500", "percent 50 %", "status ...", "message <caption>: <text>",
// "EndBusy". Media messages land here too, as "message media: <text>".
class RecordingHost : public EncodingListHost {
 public:
  void SetProgressRange(int upper) override { Add("range " + std::to_string(upper)); }
  void SetProgressPosition(int position) override { Add("position " + std::to_string(position)); }
  void SetStatusText(const std::string& text) override {
    // The text is recorded first and the lock is released again before the callback runs, so a
    // callback may itself query this host without blocking on the mutex.
    Add("status " + text);
    if (onStatus) onStatus(text);
  }
  void SetPercentText(const std::string& text) override { Add("percent " + text); }
  int MessageBox(const std::string& text, const std::string& caption, MessageButtons) override {
    Add("message " + caption + ": " + text);
    // Answers at once, so a run goes on behind a message as if the user had pressed OK.
    return kAnswerOk;
  }
  void EndBusy() override { Add("EndBusy"); }
  void ShowMessage(const std::string& text, const std::string&) override {
    Add("message media: " + text);
  }

  // Hands out a copy made under the lock, so a test can walk through the calls while a worker
  // thread still adds to them.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> WithPrefix(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : Calls()) {
      // Searching backwards from position 0 can match only at the start of the text. With the
      // prefix "position ", the call "position 500" gives "500"; the trailing space belongs in the
      // prefix, or it would stay in the result.
      if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size()));
    }
    return found;
  }
  bool Has(const std::string& call) {
    std::vector<std::string> calls = Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  void WaitFor(const std::string& call) {
    // The predicate looks through the whole history, so a call recorded before the wait began ends
    // it at once. There is no time limit: a call that never comes keeps the test waiting.
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); });
  }

  // Called on the worker thread with each status text.
  std::function<void(const std::string&)> onStatus;

 private:
  void Add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // Wakes the waiters on each call, whatever its text; WaitFor itself decides whether the one it
    // wants has come.
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// One row as a range of frames that includes start and leaves out end, so {true, 0, 250} means
// frames 0 to 249 of LOW.
struct RowPlan {
  bool low;
  int start;
  int end;
};

class FinalWriter : public ::testing::Test {
 protected:
  // Probing and decoding the movies is done once for the suite. The tests only read these static
  // results, so they don't depend on the order in which they run.
  static void SetUpTestSuite() {
    const test::LowFastMovies& movies = GetLowFastMovies();
    lowPackets_ = ProbePackets(movies.low, 0);
    fastPackets_ = ProbePackets(movies.fast, 0);
    lowPcm_ = DecodePcm(movies.low);
    fastPcm_ = DecodePcm(movies.fast);
  }

  void SetUp() override {
    ASSERT_EQ(lowPackets_.size(), size_t(test::kMovieFrames));
    // Packets are compared by size and key flag, not by content. If both movies had packets of
    // equal size, a row copied from the wrong movie could pass unnoticed.
    ASSERT_NE(lowPackets_[0].size, fastPackets_[0].size) << "LOW and FAST should differ";
    ASSERT_TRUE(low.Open(GetLowFastMovies().low));
    ASSERT_TRUE(fast.Open(GetLowFastMovies().fast));
    job.host = &host;
    job.lowMovie = &low;
    job.fastMovie = &fast;
    out = folder.File("final.avi");
  }

  void AddRows(const std::vector<RowPlan>& rows) {
    for (const RowPlan& r : rows)
      host.SetEncodingRow(r.low ? low : fast, r.low, r.start, r.end, -1);
  }
  // Puts the texts into the list as they are, without going through SetEncodingRow. Tests use it
  // for rows with chosen texts, such as negative frames, an end beyond the movie or an encoding
  // text of their own.
  void AddTextRow(const std::string& start, const std::string& end, const std::string& time,
                  const std::string& encoding) {
    host.List().Insert(EncodingRow{start, end, time, encoding, "", ""});
  }

  // Execute runs on the calling thread, so on return the run is over and the file and the calls
  // can be examined. A test may call this repeatedly: the host's rows stay unless deleted, and the
  // recorded calls pile up, which is why later rounds look at the last match.
  void WriteFinal() {
    job.SetFinalOutput(out, 25);
    job.SetMode(kModeWriteFinal);
    job.Execute();
  }

  // The text is compared whole, spelling included, so it has to change together with the text the
  // job shows.
  bool Succeeded() { return host.Has("status Writing Sucessfull!"); }

  // The source packets the rows name, in row order.
  static std::vector<ProbePacket> ExpectedPackets(const std::vector<RowPlan>& rows) {
    std::vector<ProbePacket> packets;
    for (const RowPlan& r : rows) {
      const std::vector<ProbePacket>& source = r.low ? lowPackets_ : fastPackets_;
      // The end is cut to the packets the movie has: of a 300-packet movie, a row from 250 to 400
      // gives 50 packets. The start is used as an index directly and must not be negative, so
      // tests with such rows state the expected range from 0.
      for (int i = r.start; i < std::min(r.end, int(source.size())); ++i) {
        packets.push_back(source[size_t(i)]);
      }
    }
    return packets;
  }

  // The source audio that plays during the rows' frames, in row order.
  std::vector<uint8_t> ExpectedPcm(const std::vector<RowPlan>& rows) {
    std::vector<uint8_t> pcm;
    for (const RowPlan& r : rows) {
      CAVIFile& movie = r.low ? low : fast;
      const std::vector<uint8_t>& source = r.low ? lowPcm_ : fastPcm_;
      CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
      CAVIStream* audio = movie.GetStream(movie.GetFirstAudio());
      // SampleFromStream turns the video frame number into the audio sample that plays with it.
      // The factor 2 makes a byte offset of it, as the decoded audio has two bytes a sample:
      // sample 8000 begins at byte 16000.
      size_t first = size_t(audio->SampleFromStream(video, r.start)) * 2;
      size_t end = std::min(size_t(audio->SampleFromStream(video, r.end)) * 2, source.size());
      // A row that starts at or after the end of the decoded audio leaves first at or above end.
      // Without this check, insert would be given a reversed range.
      if (first < end)
        pcm.insert(pcm.end(), source.begin() + long(first), source.begin() + long(end));
    }
    return pcm;
  }

  void ExpectVideoOf(const std::vector<RowPlan>& rows) {
    std::vector<ProbePacket> expected = ExpectedPackets(rows);
    std::vector<ProbePacket> actual = ProbePackets(out, 0);
    // Stops before the loop would index past the shorter list. As this is a helper, a failed
    // ASSERT leaves only the helper, and the test that called it goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].size, expected[i].size) << "packet " << i;
      EXPECT_EQ(actual[i].key, expected[i].key) << "packet " << i;
    }
  }

  void ExpectAudioOf(const std::vector<RowPlan>& rows) {
    std::vector<uint8_t> expected = ExpectedPcm(rows);
    std::vector<uint8_t> actual = DecodePcm(out);
    EXPECT_EQ(actual.size(), expected.size());
    // Comparing inside EXPECT_TRUE prints this one sentence on failure instead of audio bytes; the
    // check before it already gives both sizes.
    EXPECT_TRUE(actual == expected) << "the audio is not the rows' audio ranges";
  }

  static std::vector<ProbePacket> lowPackets_;
  static std::vector<ProbePacket> fastPackets_;
  static std::vector<uint8_t> lowPcm_;
  static std::vector<uint8_t> fastPcm_;

  TempDir folder;
  std::string out;
  CAVIFile low;
  CAVIFile fast;
  RecordingHost host;
  // The job keeps pointers to the host and both movies. Being declared last it is destroyed first,
  // while what it points to still exists.
  CCreationJob job;
};

std::vector<ProbePacket> FinalWriter::lowPackets_;
std::vector<ProbePacket> FinalWriter::fastPackets_;
std::vector<uint8_t> FinalWriter::lowPcm_;
std::vector<uint8_t> FinalWriter::fastPcm_;

TEST_F(FinalWriter, AnEmptyListGivesAFileWithoutStreamsAndTheEndTexts) {
  WriteFinal();
  CAVIFile written;
  ASSERT_TRUE(written.Open(out));
  // An output stream is made from a row's movie, so a list without rows leaves the file with none,
  // yet it still opens as an AVI.
  EXPECT_EQ(written.GetStreamCount(), 0);
  std::vector<std::string> calls = host.Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"status Writing Sucessfull!", "position 1000",
                                      "percent 100 %", "EndBusy"}));
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_TRUE(host.WithPrefix("message ").empty());
}

// Every frame counts once per pass: the audio pass begins at 500.
TEST_F(FinalWriter, OneLowRowCopiesItsFramesAndItsAudio) {
  // The 250 frames count in both the video and the audio pass, 500 steps in all. When the video
  // pass is done, 250 of 500 are counted, which on the range of 1000 is position 500 and "50 %",
  // shown just before the audio status.
  std::vector<RowPlan> rows = {{true, 0, 250}};
  AddRows(rows);
  WriteFinal();
  ExpectVideoOf(rows);
  ExpectAudioOf(rows);
  std::vector<std::string> calls = host.Calls();
  ASSERT_GE(calls.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 9),
            (std::vector<std::string>{
                "range 1000", "position 0", "percent 0 %", "position 0", "percent 0 %",
                "status Writing Video: 00:00:00,000 - 00:00:10,000 (Low)", "position 500",
                "percent 50 %", "status Writing Audio: 00:00:00,000 - 00:00:10,000 (Low)"}));
  EXPECT_EQ(calls.back(), "EndBusy");
  EXPECT_TRUE(Succeeded());
  EXPECT_EQ(host.WithPrefix("position ").back(), "1000");
}

TEST_F(FinalWriter, TheEncodingTextChoosesTheMovie) {
  struct Case {
    const char* encoding;
    bool low;
  };
  // The choice goes by whether the text contains "low" in either case, not by whole words: "a slow
  // one" takes LOW because "slow" contains it. Texts without it take FAST.
  for (const Case& c : std::vector<Case>{{"Fast Encoding", false},
                                         {"Low Encoding", true},
                                         {"low", true},
                                         {"a slow one", true},
                                         {"fast", false},
                                         {"", false}}) {
    // Host and job are shared by the rounds, so the row of the round before has to go first, or
    // its frames would be copied again ahead of this one's.
    host.DeleteAllRows();
    AddTextRow("000", "100", "t", c.encoding);
    WriteFinal();
    SCOPED_TRACE(c.encoding);
    ExpectVideoOf({{c.low, 0, 100}});
    EXPECT_EQ(host.WithPrefix("status Writing Video: ").back(),
              std::string("t") + (c.low ? " (Low)" : " (Fast)"));
  }
}

TEST_F(FinalWriter, AlternatingRowsGiveTheRowsPacketsAndAudioInterleaved) {
  std::vector<RowPlan> rows = {{true, 0, 100}, {false, 100, 200}, {true, 200, 300}};
  AddRows(rows);
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  ExpectVideoOf(rows);
  ExpectAudioOf(rows);
  EXPECT_EQ(test::DecodeErrors(out), "");
  EXPECT_EQ(test::ProbeStreamField(out, 0, "codec_tag_string"), "DIV3");

  // In file order, every chunk plays no earlier than a second before the chunks
  // before it: the audio lies beside its video, not after all of it.
  struct Placed {
    int64_t pos;
    double time;
  };
  std::vector<Placed> chunks;
  std::vector<ProbePacket> video = ProbePackets(out, 0);
  std::vector<ProbePacket> audio = ProbePackets(out, 1);
  // Frame i of the output plays at i / 25 seconds, so packet 100 is placed at 4 s.
  for (size_t i = 0; i < video.size(); ++i) chunks.push_back({video[i].pos, double(i) / 25});
  int64_t audioBytes = 0;
  for (const ProbePacket& p : audio) {
    // A chunk's time follows from the audio bytes before it: two bytes a sample, and
    // kMovieSampleRate samples a second. The sum is raised only after the chunk is placed, so the
    // first one stands at 0 s.
    chunks.push_back({p.pos, double(audioBytes) / (2.0 * test::kMovieSampleRate)});
    audioBytes += p.size;
  }
  std::sort(chunks.begin(), chunks.end(),
            [](const Placed& a, const Placed& b) { return a.pos < b.pos; });
  double latest = 0;
  for (const Placed& chunk : chunks) {
    ASSERT_GE(chunk.pos, 0);
    // The time of the latest chunk so far is the measure. Were the audio written after the video,
    // its first chunk, at 0 s, would follow frame 299 at 11.96 s and fail this check.
    EXPECT_GE(chunk.time, latest - 1.0) << "chunk at " << chunk.pos;
    latest = std::max(latest, chunk.time);
  }
}

// The output streams come from the first row whose movie has them.
TEST_F(FinalWriter, ARowWhoseMovieHasNoAudioAddsNoAudio) {
  CAVIFile silent;
  ASSERT_TRUE(silent.Open(GetLowFastMovies().lowWithoutAudio));
  // Only the job is given the silent movie. The video is still compared with LOW's packets, so the
  // two files must hold the same video.
  job.lowMovie = &silent;
  host.SetEncodingRow(silent, true, 0, 100, -1);
  host.SetEncodingRow(fast, false, 100, 200, -1);
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  ExpectVideoOf({{true, 0, 100}, {false, 100, 200}});
  // The silent row leaves no gap: the output's audio starts directly with FAST's sound from frame
  // 100 on, and no silence stands in for the first 100 frames.
  ExpectAudioOf({{false, 100, 200}});
}

TEST_F(FinalWriter, ARowWithEndEqualToStartCopiesNothingButSetsItsTexts) {
  AddTextRow("100", "100", "t", "Low Encoding");
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  EXPECT_TRUE(host.Has("status Writing Video: t (Low)"));
  EXPECT_TRUE(host.Has("status Writing Audio: t (Low)"));
  CAVIFile written;
  ASSERT_TRUE(written.Open(out));
  // Whatever streams the output has must be empty; the loop makes no demand on how many there are.
  for (int stream = 0; stream < written.GetStreamCount(); ++stream) {
    EXPECT_EQ(written.GetStream(stream)->GetLength(), 0) << "stream " << stream;
  }
  // No frames at all: the bar stays at 0 and still ends at 1000.
  std::vector<std::string> positions = host.WithPrefix("position ");
  EXPECT_EQ(positions.back(), "1000");
  EXPECT_EQ(host.WithPrefix("percent ").back(), "100 %");
}

TEST_F(FinalWriter, ARowBeyondTheMoviesEndStopsAtItsLastFrame) {
  AddTextRow("250", "400", "t", "Low Encoding");
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  ExpectVideoOf({{true, 250, 400}});
  ExpectAudioOf({{true, 250, 400}});
}

TEST_F(FinalWriter, RowsNotStartingAtAKeyFrameAreToldOnceAndCopiedAsGiven) {
  // These two checks keep the test meaningful: if 110 or 212 were key frames after all, the
  // warning would rightly leave them out.
  ASSERT_FALSE(low.IsKeyFrame(low.GetFirstVideo(), 110));
  ASSERT_FALSE(fast.IsKeyFrame(fast.GetFirstVideo(), 212));
  // The last row goes on in the same movie exactly where the row before it ended, and is still
  // named, because its start is not a key frame. The row starting at 200 must not be named.
  std::vector<RowPlan> rows = {
      {false, 0, 110}, {true, 110, 200}, {false, 200, 212}, {false, 212, 300}};
  AddRows(rows);
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  ExpectVideoOf(rows);
  std::vector<std::string> messages = host.WithPrefix("message ");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Start Frame 110 (Low Encoding)"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Start Frame 212 (Fast Encoding)"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find("Start Frame 200"), std::string::npos) << messages[0];
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_EQ(job.GetOutcome().warnings.size(), 1u);
}

// Many such rows: the first 20 are named, the rest counted.
TEST_F(FinalWriter, TheKeyFrameWarningNamesTwentyRows) {
  std::vector<RowPlan> rows;
  // The starts are 1, 11, 21 and so on up to 291, which makes 30 rows. The 20th starts at 1 + 19 *
  // 10 = 191, the last one named, and 10 remain for "and 10 more".
  for (int start = 1; start < 300; start += 10) rows.push_back({true, start, start + 10});
  AddRows(rows);
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  std::vector<std::string> messages = host.WithPrefix("message ");
  ASSERT_EQ(messages.size(), 1u);
  size_t named = 0;
  // The condition both searches and moves: each find starts at the place after the previous match,
  // so the increment keeps the same match from being counted again.
  for (size_t at = 0; (at = messages[0].find("\r\nStart Frame ", at)) != std::string::npos; ++at) {
    ++named;
  }
  EXPECT_EQ(named, 20u) << messages[0];
  EXPECT_NE(messages[0].find("Start Frame 191 (Low Encoding)\r\nand 10 more"), std::string::npos)
      << messages[0];
}

// Rows from elsewhere than the list's own commands may claim frames before
// the first: nothing is copied for them, no frame is made up, and the run ends.
TEST_F(FinalWriter, FramesBeforeTheFirstAreNotCopied) {
  // The first row begins at the smallest 32-bit int and lies wholly before frame 0. Stepping
  // through it frame by frame would take over two billion steps.
  AddTextRow("-2147483648", "-1", "t", "Low Encoding");
  AddTextRow("-100", "12", "t", "Fast Encoding");
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  // Of the row from -100 to 12, only frames 0 to 11 exist in the movie, so 12 packets are
  // expected.
  ExpectVideoOf({{false, 0, 12}});
  ExpectAudioOf({{false, 0, 12}});
}

TEST_F(FinalWriter, AnOutputThatWasNotCreatedFailsWithOneMessage) {
  AddRows({{true, 0, 100}});
  // The folder "missing" was never made, so the output cannot be created there.
  out = folder.File("missing/final.avi");
  WriteFinal();
  EXPECT_FALSE(Succeeded());
  EXPECT_EQ(host.WithPrefix("status ").back(), "Writing failed!");
  EXPECT_EQ(host.WithPrefix("message ").size(), 1u);
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_NE(job.GetOutcome().failure.find("missing/final.avi"), std::string::npos);
  EXPECT_NE(job.GetOutcome().failure.find("\r\n\r\n"), std::string::npos)
      << "the text, then why: " << job.GetOutcome().failure;
  EXPECT_NE(job.GetOutcome().failure.find("No such file or directory"), std::string::npos);
  EXPECT_EQ(host.Calls().back(), "EndBusy");
  EXPECT_FALSE(std::filesystem::exists(out));

  // The next run starts with a fresh outcome.
  out = folder.File("final.avi");
  // The row added above is still in the list, so this run has frames to write. The calls of the
  // failed run are still recorded too, but the success text was just shown to be absent, so it can
  // come only from this run.
  WriteFinal();
  EXPECT_TRUE(Succeeded());
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_EQ(job.GetOutcome().failure, "");
}

TEST_F(FinalWriter, WithoutTheReenableFlagTheWindowStaysBusy) {
  // The flag holds back only the EndBusy call; the run still writes its file and reports success.
  job.reenable = false;
  WriteFinal();
  EXPECT_TRUE(Succeeded());
  EXPECT_FALSE(host.Has("EndBusy"));
}

// The worker pauses the run at its next frame and the run goes on when resumed.
TEST_F(FinalWriter, ARunOnTheWorkerThreadPausesAndEndsIdle) {
  CWinBaseThread thread;
  thread.SetJob(&job);
  // The job needs the gate of the thread that runs it, and job and gate are both set before the
  // thread starts, so the worker sees them complete.
  job.pauseGate = &thread.GetPauseGate();
  AddRows({{true, 0, 100}, {false, 100, 200}});
  // Runs on the worker thread, so the pause is requested from within the run, at the first video
  // status. The test needs no timing of its own to catch the run midway.
  host.onStatus = [&](const std::string& text) {
    if (text.rfind("Writing Video:", 0) == 0 && !thread.IsPaused())
      thread.ApplyPriorityItem("Pause");
  };
  job.SetFinalOutput(out, 25);
  job.SetMode(kModeWriteFinal);
  thread.Start();
  thread.Signal();
  // Waits until the worker really stands at the gate, not merely until the pause was asked for.
  // Only then does the missing EndBusy prove that the run is held.
  thread.GetPauseGate().WaitUntilHolding();
  EXPECT_FALSE(host.Has("EndBusy"));
  // Cleared while the worker is held, so it can't be calling the function at the same moment. Left
  // in place, it would pause again at the second row's video status, and the wait for EndBusy
  // below would not end.
  host.onStatus = nullptr;
  thread.ApplyPriorityItem("Normal");
  host.WaitFor("EndBusy");
  EXPECT_TRUE(Succeeded());
  // The worker is stopped before the output file is read back.
  thread.Stop();
  ExpectVideoOf({{true, 0, 100}, {false, 100, 200}});
}

// A ladder's rows name their movie by number, in the job's list of movies:
// here FAST, LOW, FAST, so that number 0 is not LOW.
TEST_F(FinalWriter, LadderRowsCopyFromTheMovieTheyNumber) {
  job.ladderMovies = {&fast, &low, &fast};
  struct LadderRow {
    int movie;
    int start;
    int end;
  };
  for (LadderRow r : {LadderRow{1, 0, 100}, LadderRow{0, 100, 175}, LadderRow{2, 175, 300}}) {
    CAVIFile& source = r.movie == 1 ? low : fast;
    std::optional<EncodingRow> row = BuildEncodingRow(source, RowValues{r.start, r.end, r.movie},
                                                      LadderEncodingText(r.movie, "clip.avi"));
    ASSERT_TRUE(row);
    host.List().Insert(*row);
  }
  WriteFinal();
  ASSERT_TRUE(Succeeded());
  // Movie numbers 0 and 2 are both FAST, so the packets can't tell them apart; the status texts
  // checked below do. Their times follow from 25 frames a second: frame 100 is 4 s and frame 175
  // is 7 s.
  std::vector<RowPlan> copied = {{true, 0, 100}, {false, 100, 175}, {false, 175, 300}};
  ExpectVideoOf(copied);
  ExpectAudioOf(copied);
  EXPECT_EQ(test::DecodeErrors(out), "");
  EXPECT_EQ(host.WithPrefix("status Writing Video: "),
            (std::vector<std::string>{"00:00:00,000 - 00:00:04,000 (Movie 1)",
                                      "00:00:04,000 - 00:00:07,000 (Movie 0)",
                                      "00:00:07,000 - 00:00:12,000 (Movie 2)"}));
}

// A row naming a movie the job does not have (a ladder's rows where only LOW
// and FAST were given, as in a window that shows a ladder project) would be
// left out of the final: nothing is written, and the rows are named.
TEST_F(FinalWriter, LadderRowsOfMoviesTheJobWasNotGivenAreRefused) {
  // With no ladder, both rows lack their movie and both are named. With one movie, number 0 exists
  // and number 1 does not, so only the second row is named, though the first is not written
  // either.
  for (const std::vector<CAVIFile*>& ladder :
       {std::vector<CAVIFile*>{}, std::vector<CAVIFile*>{&low}}) {
    SCOPED_TRACE(ladder.size());
    host.DeleteAllRows();
    job.ladderMovies = ladder;
    AddTextRow("000", "100", "t", "Movie 0: clip_q2.avi");
    AddTextRow("100", "200", "t", "Movie 1: clip_q4.avi");
    // Known bytes at the output path show afterwards whether the refused run touched a file that
    // was already there.
    test::WriteFileBytes(out, {'o', 'l', 'd'});
    WriteFinal();
    EXPECT_FALSE(Succeeded());
    EXPECT_FALSE(job.GetOutcome().done);
    std::string named = ladder.empty() ? "Start Frame 000 (Movie 0: clip_q2.avi)\r\n" : "";
    EXPECT_EQ(job.GetOutcome().failure,
              "These rows name a movie of a ladder that this job was not given, so nothing was "
              "written:\r\n" +
                  named + "Start Frame 100 (Movie 1: clip_q4.avi)");
    EXPECT_EQ(host.WithPrefix("status ").back(), "Writing failed!");
    EXPECT_EQ(test::ReadFileBytes(out), std::vector<uint8_t>({'o', 'l', 'd'}));
  }
}

// A movie of the ladder that did not open has no frames to give: the final
// would lack its rows and still be told as written. Nothing is written.
TEST_F(FinalWriter, LadderRowsOfAMovieThatDidNotOpenAreRefused) {
  CAVIFile missing;
  EXPECT_FALSE(missing.Open(folder.File("missing_q4.avi")));
  // Number 1 is in the list here, but its movie is not open. That is a different refusal from a
  // number beyond the list, with a text of its own.
  job.ladderMovies = {&low, &missing};
  AddTextRow("000", "100", "t", "Movie 0: clip_q2.avi");
  AddTextRow("100", "200", "t", "Movie 1: missing_q4.avi");
  test::WriteFileBytes(out, {'o', 'l', 'd'});
  WriteFinal();
  EXPECT_FALSE(Succeeded());
  EXPECT_EQ(job.GetOutcome().failure,
            "These rows name a movie of the ladder that did not open, so nothing was "
            "written:\r\nStart Frame 100 (Movie 1: missing_q4.avi)");
  EXPECT_EQ(test::ReadFileBytes(out), std::vector<uint8_t>({'o', 'l', 'd'}));
}

// A full disk shows where the file is laid out, on Close. The child process
// reports by bits of its exit status.
// A paste that fails tells the user why by its own message, once, before the
// run ends as failed; the failure's text is the outcome's, for the status line
// and the command line's last word, not a second box.
TEST_F(FinalWriter, AFailedPasteIsToldByItsOwnMessageOnce) {
  // Two rows of the same movie, so that a message given once per row would show up as two.
  AddRows({{true, 0, 50}, {true, 50, 100}});
  std::string mp4 = folder.File("low.mp4");
  test::Ffmpeg("-i " + test::Quote(GetLowFastMovies().low) + " -an -c:v libx264 -g 25 " +
               test::Quote(mp4));
  // Replaces the open LOW with an H.264 MP4, which opens as an original but can't be copied from.
  // The failure therefore comes while the rows are pasted, not on opening.
  ASSERT_TRUE(low.OpenOriginal(mp4));
  WriteFinal();
  std::vector<std::string> calls = host.Calls();
  std::vector<std::string> messages = host.WithPrefix("message ");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "media: " + mp4 +
                             ": only AVI files can be copied from; this movie can be an original, "
                             "from which LOW and FAST are compressed.");
  auto told = std::find(calls.begin(), calls.end(), "message " + messages[0]);
  auto failed = std::find(calls.begin(), calls.end(), "status Writing failed!");
  EXPECT_LT(told, failed) << "the cause comes first";
  const JobOutcome& outcome = job.GetOutcome();
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.failure, "Writing the video of the final AVI File failed: " + out);
  EXPECT_FALSE(outcome.failureShown) << "the command line still says what failed";
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(FinalWriter, AFullDiskEndsTheRunAsFailed) {
  AddRows({{true, 0, 150}, {false, 150, 300}});
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  test::WriteFileBytes(out, old);
  // The size limit and the ignored signal hold for the whole process, so they are set in a child
  // and the other tests keep their own settings.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends a process that writes past the limit. Ignored, it lets the write
    // fail with an error, which the job then has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    // 100 differs from the expected 31, so a limit that could not be set fails the test as well.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    WriteFinal();
    int bits = 0;
    if (host.WithPrefix("status ").back() == "Writing failed!") bits |= 1;
    if (!Succeeded()) bits |= 2;
    // The old content must be intact and the folder must hold one entry, so a partly written file
    // left beside it under another name would clear this bit.
    if (test::ReadFileBytes(out) == old &&
        std::distance(std::filesystem::directory_iterator(folder.path()),
                      std::filesystem::directory_iterator()) == 1) {
      bits |= 4;
    }
    if (!job.GetOutcome().done) bits |= 8;
    if (host.WithPrefix("message ").size() == 1) bits |= 16;
    // _exit skips destructors and exit handlers, so the child does not tear down the fixture and
    // its temporary folder, which the parent still uses.
    _exit(bits);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 31 is 1 + 2 + 4 + 8 + 16, all five checks met. A lower value tells which failed: 27 lacks the
  // 4, so the old file was changed or was not alone.
  EXPECT_EQ(WEXITSTATUS(status), 31)
      << "1 failure status, 2 no success text, 4 the old file alone as it was, 8 failed outcome, "
         "16 one message";
}

}  // namespace
}  // namespace zembrel
