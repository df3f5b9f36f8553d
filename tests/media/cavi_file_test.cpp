// CAVIFile and CAVIStream over real files: stream numbering, messages, key
// frames, times, and the pastes every writer is built from. Outputs are checked
// with ffprobe and ffmpeg.

#include "media/cavi_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi/fourcc.h"
#include "media/messages.h"
#include "support/recording_sink.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::ProbePackets;
using test::Quote;
using test::RecordingSink;
using test::TempDir;

// CAVIFile and CAVIStream are never handed the sink. A text gets into `messages` only where a test
// passes a result through ShowMessages or ShowOpenMessages, so an empty sink means that none of
// those results carried a message.
class CAVIFileTest : public ::testing::Test {
 protected:
  // 50 frames of DIV3 at 25 fps with key frames every 12, and 2 s of 22050 Hz mono PCM.
  std::string MakeMovie(const std::string& name, const std::string& extra = "") {
    std::string path = dir.File(name);
    // Key frames fall on 0, 12, 24, 36 and 48, and the sound is 2 * 22050 = 44100 samples of 2
    // bytes; the tests below count on these numbers. `extra` comes after the codec options, so it
    // can override them.
    Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 "
        "-t 2 -c:v msmpeg4 -vtag DIV3 -g 12 -c:a pcm_s16le " +
        extra + " " + Quote(path));
    return path;
  }
  TempDir dir;
  RecordingSink messages;
};

TEST_F(CAVIFileTest, StreamNumbersFollowTheFile) {
  struct Case {
    std::string name;
    std::string ffmpegArgs;
    int firstVideo;
    int firstAudio;
    int streams;
  };
  // -1 stands for a kind of stream the file does not have. With two audio streams the first one's
  // number is reported.
  const Case cases[] = {
      {"video_audio.avi",
       "-f lavfi -i testsrc2=size=32x32:rate=10 -f lavfi -i sine -t 1 -c:v msmpeg4 -c:a pcm_s16le",
       0, 1, 2},
      {"audio_only.avi", "-f lavfi -i sine -t 1 -c:a pcm_s16le", -1, 0, 1},
      {"two_audio.avi",
       "-f lavfi -i testsrc2=size=32x32:rate=10 -f lavfi -i sine -f lavfi -i sine=frequency=880 -t "
       "1 "
       "-map 0 -map 1 -map 2 -c:v msmpeg4 -c:a pcm_s16le",
       0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    Ffmpeg(c.ffmpegArgs + " " + Quote(path));
    CAVIFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetFirstVideo(), c.firstVideo);
    EXPECT_EQ(file.GetFirstAudio(), c.firstAudio);
    EXPECT_EQ(file.GetStreamCount(), c.streams);
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(CAVIFileTest, FailedOpenReportsAndKeepsTheName) {
  CAVIFile file;
  std::string missing = dir.File("missing.avi");
  // Open runs first, as an argument, so ShowOpenMessages gets the file in the state the failed
  // open left it in.
  EXPECT_FALSE(ShowOpenMessages(messages, file, file.Open(missing)));
  ASSERT_EQ(messages.texts.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks a prefix and leaves the reason
  // that follows open.
  EXPECT_EQ(messages.texts[0].rfind("Failed to open AVI File: " + missing, 0), 0u);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetFileName(), missing);

  EXPECT_FALSE(file.Open(missing));
  EXPECT_EQ(messages.texts.size(), 1u) << "a probe does not report";
}

TEST_F(CAVIFileTest, ClosedFileKeepsItsLengthButNotItsRectangle) {
  CAVIFile file;
  EXPECT_EQ(file.GetFileLength(), 0);
  ASSERT_TRUE(file.Open(MakeMovie("a.avi")));
  EXPECT_EQ(file.GetFileLength(), 50);
  EXPECT_EQ(file.GetFrameRect(), (FrameRect{0, 0, 64, 48}));
  // Close clears the name, the rectangle and the access to streams but not the length. A caller
  // can't tell an open file from a closed one by GetFileLength.
  EXPECT_TRUE(file.Close().ok());
  EXPECT_EQ(file.GetFrameRect(), (FrameRect{-1, -1, -1, -1}));
  EXPECT_EQ(file.GetFileLength(), 50);
  EXPECT_EQ(file.GetFileName(), "");
  // Queries on a closed file answer -1 instead of failing.
  EXPECT_EQ(file.PrevKeyFrame(-1, 10), -1);
  EXPECT_EQ(file.GetRangeBytes(0, 0, 1), -1);
}

TEST_F(CAVIFileTest, KeyFramesAndTimes) {
  CAVIFile file;
  ASSERT_TRUE(file.Open(MakeMovie("a.avi")));
  CAVIStream* video = file.GetStream(0);
  CAVIStream* audio = file.GetStream(1);
  ASSERT_TRUE(video && audio);
  struct KeyCase {
    int frame, prev, next;
    bool key;
  };
  // Both searches leave out the frame itself: from key frame 12 the previous one is 0 and the next
  // is 24. -1 means there is none on that side, as before frame 0 and after 48.
  const KeyCase keys[] = {{0, -1, 12, true},   {1, 0, 12, false},  {12, 0, 24, true},
                          {13, 12, 24, false}, {48, 36, -1, true}, {49, 48, -1, false}};
  for (const KeyCase& k : keys) {
    SCOPED_TRACE(k.frame);
    EXPECT_EQ(video->IsKeyFrame(k.frame), k.key);
    EXPECT_EQ(video->PrevKeyFrame(k.frame), k.prev);
    EXPECT_EQ(video->NextKeyFrame(k.frame), k.next);
  }
  EXPECT_EQ(video->GetRate(), 25);
  // Times are in milliseconds: 25 frames at 25 fps are 1000, 3 frames are 120.
  EXPECT_EQ(video->SampleToTime(25), 1000);
  EXPECT_EQ(video->SampleToTime(3), 120);
  // The video position is turned into time and then into audio samples: 25 frames are one second
  // or 22050 samples, one frame is 22050 / 25 = 882.
  EXPECT_EQ(audio->SampleFromStream(video, 25), 22050);
  EXPECT_EQ(audio->SampleFromStream(video, 1), 882);
  // Ten mono 16-bit samples of 2 bytes each.
  EXPECT_EQ(audio->GetRangeBytes(0, 10), 20);
  // Consecutive ranges meet: the end of one row is the start of the next.
  for (int f = 0; f < 50; ++f) {
    EXPECT_LE(audio->SampleFromStream(video, f), audio->SampleFromStream(video, f + 1));
  }
}

TEST_F(CAVIFileTest, RateIsWholeFramesPerSecond) {
  std::string path = dir.File("ntsc.avi");
  Ffmpeg("-f lavfi -i testsrc2=size=32x32:rate=30000/1001 -t 1 -c:v msmpeg4 " + Quote(path));
  CAVIFile file;
  ASSERT_TRUE(file.Open(path));
  CAVIStream* video = file.GetStream(0);
  EXPECT_EQ(video->GetHeader().rate, 30000u);
  EXPECT_EQ(video->GetHeader().scale, 1001u);
  // 30000 / 1001 is about 29.97: GetRate cuts it to 29, NearestWholeRate rounds it to 30. Code
  // that needs the exact rate has to use rate and scale from the header.
  EXPECT_EQ(video->GetRate(), 29);
  EXPECT_EQ(video->NearestWholeRate(), 30);
  // One frame lasts 33.37 ms, cut to 33. Thirty frames are exactly 1001 ms, so the time is worked
  // out from the whole position and not by adding up rounded frames, which would give 990.
  EXPECT_EQ(video->SampleToTime(1), 33);
  EXPECT_EQ(video->SampleToTime(30), 1001);
}

TEST_F(CAVIFileTest, CreateReplacesAnExistingFile) {
  std::string path = MakeMovie("out.avi");
  CAVIFile out;
  ASSERT_TRUE(out.Create(path));
  EXPECT_TRUE(out.IsOpen());
  // A new file has no streams until AddStream, and closing it like that still leaves an AVI that
  // opens.
  EXPECT_EQ(out.GetStreamCount(), 0);
  ASSERT_TRUE(out.Close());
  CAVIFile back;
  ASSERT_TRUE(back.Open(path));
  EXPECT_EQ(back.GetStreamCount(), 0);
}

// A file still being written is dropped, never completed, by Discard and by a
// Create or an Open over it: its name keeps the movie it had.
TEST_F(CAVIFileTest, AFileBeingWrittenThatIsPutAsideIsNotCompleted) {
  std::string source = MakeMovie("src.avi");
  CAVIFile in;
  ASSERT_TRUE(in.Open(source));
  // Way 0 discards the file, way 1 creates another over it, way 2 opens a movie over it.
  for (int way = 0; way < 3; ++way) {
    std::string path = MakeMovie("kept" + std::to_string(way) + ".avi");
    CAVIFile out;
    ASSERT_TRUE(out.Create(path));
    int v = out.AddStream(in.CreateStreamCopy(out, in.GetFirstVideo()));
    // Ten frames are really pasted, so there is something that could wrongly be completed.
    ShowMessages(messages, out.PasteInto(in.GetStream(0), v, 0, 10));
    if (way == 0) out.Discard();
    if (way == 1) {
      ASSERT_TRUE(out.Create(dir.File("other.avi")));
    }
    if (way == 2) {
      ASSERT_TRUE(out.Open(source));
    }
    // Way 1 is left out because there `out` already has a new writer, the one for other.avi.
    if (way != 1) {
      EXPECT_FALSE(out.GetWriter());
    }
    CAVIFile back;
    ASSERT_TRUE(back.Open(path)) << way;
    // The old movie has two streams and 50 frames; the file put aside would have had one stream
    // and 10 frames.
    EXPECT_EQ(back.GetStreamCount(), 2) << way;
    EXPECT_EQ(back.GetStream(0)->GetLength(), 50) << way;
  }
}

// Copies every frame, then every audio sample, into a new file and checks the
// result with ffprobe: the same packets, key flags and PCM bytes.
TEST_F(CAVIFileTest, PasteCopiesStoredSamplesAsTheyAre) {
  std::string source = MakeMovie("src.avi");
  std::string target = dir.File("copy.avi");
  CAVIFile in;
  ASSERT_TRUE(in.Open(source));
  CAVIFile out;
  ASSERT_TRUE(out.Create(target));
  // CreateStreamCopy takes the stream's number in the source, AddStream returns its number in the
  // target. The two agree here only because the streams are added in the source's order.
  int v = out.AddStream(in.CreateStreamCopy(out, in.GetFirstVideo()));
  int a = out.AddStream(in.CreateStreamCopy(out, in.GetFirstAudio()));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(out.GetFirstVideo(), 0);
  EXPECT_EQ(out.GetFirstAudio(), 1);
  CAVIStream* video = in.GetStream(0);
  CAVIStream* audio = in.GetStream(1);
  // Two successive pastes are contiguous.
  ShowMessages(messages, out.PasteInto(video, 0, 0, 20));
  // Adds frames 20 to 49, so the two pastes make 20 + 30 = 50 frames with none missing or doubled
  // at the seam.
  ShowMessages(messages, out.PasteInto(video, 0, 20, 1000));  // clipped to the source's 50 frames
  ShowMessages(messages, out.PasteInto(audio, 1, 0, audio->GetLength()));
  EXPECT_EQ(out.GetStream(0)->GetLength(), 50);
  // The target has to be closed before ffprobe reads it: Close is what completes the file under
  // its name.
  ASSERT_TRUE(out.Close());

  auto want = ProbePackets(source, 0);
  auto got = ProbePackets(target, 0);
  // Must stop the test on a mismatch, as the loop indexes both lists by the size of one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].size, want[i].size) << i;
    EXPECT_EQ(got[i].key, want[i].key) << i;
  }
  // Decodes only the audio to raw samples, so the comparison does not depend on how either file
  // cuts its sound into chunks.
  auto pcm = [](const std::string& path) {
    return test::Run("ffmpeg -v error -i " + Quote(path) + " -map 0:a -f s16le -").output;
  };
  EXPECT_EQ(pcm(target), pcm(source));
  EXPECT_EQ(test::DecodeErrors(target), "");
  EXPECT_TRUE(messages.texts.empty());
}

// Key marks come from the source frame and not from the place in the new file: a cut does not turn
// its first frame into a key frame.
TEST_F(CAVIFileTest, RangeStartingOnANonKeyFrameHasNoKeyMark) {
  std::string source = MakeMovie("src.avi");
  std::string target = dir.File("cut.avi");
  CAVIFile in;
  ASSERT_TRUE(in.Open(source));
  CAVIFile out;
  ASSERT_TRUE(out.Create(target));
  out.AddStream(in.CreateStreamCopy(out, 0));
  ShowMessages(messages, out.PasteInto(in.GetStream(0), 0, 5, 5));  // start >= end copies nothing
  // The end is not included: frames 10, 11, 12 and 13 are copied, and the source's key frame 12
  // becomes packet 2.
  ShowMessages(messages, out.PasteInto(in.GetStream(0), 0, 10, 14));
  ASSERT_TRUE(out.Close());
  auto got = ProbePackets(target, 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got[0].key);
  EXPECT_FALSE(got[1].key);
  EXPECT_TRUE(got[2].key);  // frame 12
  EXPECT_FALSE(got[3].key);
}

TEST_F(CAVIFileTest, SilenceIsZeroBytesInChunks) {
  std::string source = MakeMovie("src.avi");
  std::string target = dir.File("silence.avi");
  CAVIFile in;
  ASSERT_TRUE(in.Open(source));
  CAVIFile out;
  ASSERT_TRUE(out.Create(target));
  // The source's audio stream 1 is the only one added, so it is stream 0 in the target.
  out.AddStream(in.CreateStreamCopy(out, 1));
  CAVIStream* silent = out.GetStream(0);
  // With the last argument true the range only sets how many samples are written; their bytes are
  // zeros instead of the source's tone.
  ShowMessages(messages, silent->Paste(in.GetStream(1), 0, 40000, true));
  EXPECT_EQ(silent->GetLength(), 40000);
  ASSERT_TRUE(out.Close());
  // ffmpeg splits PCM chunks into packets of its own, so the chunks are read with our reader.
  CAVIFile back;
  ASSERT_TRUE(back.Open(target));
  const AviStreamIndex& index = back.GetReader()->Stream(0).index;
  // 40000 samples are 16384 + 16384 + 7232, so the last chunk holds 7232 * 2 = 14464 bytes.
  ASSERT_EQ(index.ChunkCount(), 3u);  // 16384 samples of 2 bytes fill one chunk
  EXPECT_EQ(index.Chunk(0).size, 32768u);
  EXPECT_EQ(index.Chunk(2).size, uint32_t(40000 - 2 * 16384) * 2);
  std::string pcm = test::Run("ffmpeg -v error -i " + Quote(target) + " -f s16le -").output;
  ASSERT_EQ(pcm.size(), 80000u);
  // npos means that no byte other than zero was found.
  EXPECT_EQ(pcm.find_first_not_of('\0'), std::string::npos);
}

// A row's audio may reach past the end of its source's (a movie whose video
// outlasts its sound): what there is is copied, in order, and the rest is not
// asked for, so nothing fails and nothing is told.
TEST_F(CAVIFileTest, AudioPastedBeyondItsSourceCopiesWhatThereIs) {
  std::string source = MakeMovie("src.avi");
  CAVIFile in;
  ASSERT_TRUE(in.Open(source));
  CAVIStream* audio = in.GetStream(1);
  ASSERT_EQ(audio->GetLength(), 44100);
  std::string sourcePcm =
      test::Run("ffmpeg -v error -i " + Quote(source) + " -map 0:a -f s16le -").output;
  ASSERT_EQ(sourcePcm.size(), 88200u);
  struct Case {
    std::string name;
    int start, end;
    int copied;  // samples, from `start`
  };
  // Only the part before sample 44100 counts: from 40000 that leaves 4100 samples, from 44099 just
  // one. A start at or past the end copies nothing and is no error either.
  const Case cases[] = {
      {"the end past the source's", 40000, 50000, 4100},
      {"over the whole source and beyond", 0, 100000, 44100},
      {"from the source's last sample", 44099, 44200, 1},
      {"from the source's end", 44100, 50000, 0},
      {"wholly beyond the source", 50000, 60000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write to the same name; Create replaces the file of the case before.
    std::string target = dir.File("paste.avi");
    CAVIFile out;
    ASSERT_TRUE(out.Create(target));
    out.AddStream(in.CreateStreamCopy(out, 1));
    ShowMessages(messages, out.PasteInto(audio, 0, c.start, c.end));
    EXPECT_EQ(out.GetStream(0)->GetLength(), c.copied);
    ASSERT_TRUE(out.Close());
    CAVIFile back;
    ASSERT_TRUE(back.Open(target));
    EXPECT_EQ(back.GetStream(0)->GetLength(), c.copied);
    // With no samples in the stream there is no sound for ffmpeg to decode and compare.
    if (c.copied == 0) continue;
    std::string pcm = test::Run("ffmpeg -v error -i " + Quote(target) + " -f s16le -").output;
    // Samples are turned into byte offsets at 2 bytes each: start 40000 with 4100 copied is the
    // 8200 bytes from byte 80000.
    EXPECT_EQ(pcm, sourcePcm.substr(size_t(c.start) * 2, size_t(c.copied) * 2));
  }
  EXPECT_TRUE(messages.texts.empty());
}

// Keeps only the size of each bitmap, as the span belongs to the caller, and checks that every
// picture is drawn over the whole client area.
class RecordingSurface : public DrawSurface {
 public:
  FrameRect ClientRect() const override { return {0, 0, 320, 240}; }
  void DrawBitmap(std::span<const uint8_t> dib, const FrameRect& target) override {
    sizes.push_back(dib.size());
    EXPECT_EQ(target, ClientRect());
  }
  std::vector<size_t> sizes;
};

TEST_F(CAVIFileTest, DrawShowsVideoOnly) {
  CAVIFile file;
  ASSERT_TRUE(file.Open(MakeMovie("a.avi")));
  RecordingSurface surface;
  file.GetStream(1)->Draw(surface, 0);
  EXPECT_TRUE(surface.sizes.empty()) << "audio draws nothing";
  file.DrawAll(surface, 3);
  file.DrawAll(surface, 3);
  // Two DrawAll calls over a file with video and audio give two bitmaps: the audio stream adds
  // none.
  ASSERT_EQ(surface.sizes.size(), 2u);
  // The 40 bytes of the bitmap header and then 24-bit pixels; a row of 64 * 3 = 192 bytes is a
  // multiple of 4 and needs no padding.
  EXPECT_EQ(surface.sizes[0], 40u + 64 * 48 * 3);
}

TEST_F(CAVIFileTest, BitmapBufferIsReusedAndSized) {
  CAVIFile file;
  ASSERT_TRUE(file.Open(MakeMovie("a.avi")));
  CAVIStream* video = file.GetStream(0);
  std::vector<uint8_t> buffer;
  int size = 0;
  uint8_t* first = video->GetBitmapBuffer(0, &size, buffer);
  ASSERT_NE(first, nullptr);
  // The size counts the pixels alone, 9216 bytes, without the 40-byte header that DrawBitmap gets
  // in front of them.
  EXPECT_EQ(size, 64 * 48 * 3);
  uint8_t* second = video->GetBitmapBuffer(1, &size, buffer);
  // Equal pointers show that the second frame was decoded into the same memory. The first frame's
  // pixels are therefore gone, and a caller that needs both has to copy or pass two buffers.
  EXPECT_EQ(first, second) << "the caller's buffer is reused";
  // A value no decode would give, so that an untouched size can be told from one set to 0. Frame
  // 500 lies far beyond the 50 there are.
  size = -7;
  EXPECT_EQ(video->GetBitmapBuffer(500, &size, buffer), nullptr);
  EXPECT_EQ(size, -7) << "a failed decode does not write the size";
  EXPECT_TRUE(messages.texts.empty()) << "the caller shows it";
  // The failed call returns only nullptr; the text for the user is asked for separately.
  EXPECT_EQ(video->NoBitmapMessage().text.rfind(
                "CAVIStream::GetBitmapBuffer: AVIStreamGetFrame(). Error! No Bitmap decoded!", 0),
            0u);
}

}  // namespace
}  // namespace zembrel
