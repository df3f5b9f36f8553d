// Movies one decoder cannot play as one stream are never mixed: the final
// writer refuses rows that take frames from such movies before it writes
// anything, names both movies and what differs, and leaves an old file as
// it was. Movies that only differ in how their code is spelled (DIV3, div4)
// are one decoder's and mix.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi/fourcc.h"
#include "jobs/creation_job.h"
#include "jobs/encoding_list_host.h"
#include "media/cavi_file.h"
#include "media/messages.h"
#include "media/movie_compatibility.h"
#include "support/avi_fixture_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Quote;
using test::TempDir;

class MessageHost : public EncodingListHost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, MessageButtons) override {
    messages.push_back(caption + ": " + text);
    return kAnswerOk;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
  void SetStatusText(const std::string& text) override { status = text; }
  std::vector<std::string> messages;
  std::string status;
};

// Ten frames of testsrc with 0.4 s of a tone, made by ffmpeg: `video` and
// `audio` are its codec options, `size` and `rate` the picture's.
void MakeMovie(const std::string& path, const std::string& video, const std::string& size = "64x48",
               int rate = 25, const std::string& audio = "sample_rate=22050 -ac 1") {
  std::string sampleRate = audio.substr(0, audio.find(' '));
  std::string channels = audio.substr(audio.find(' ') + 1);
  test::Ffmpeg("-f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(rate) +
               " -f lavfi -i sine=frequency=440:" + sampleRate + " -frames:v 10 -t 0.4 " + video +
               " -c:a pcm_s16le " + channels + " " + Quote(path));
}

// The same file with its bitmap header's height negated: ffmpeg writes raw
// BGR top-down, the copy is bottom-up.
void MakeRowsFlipped(const std::string& from, const std::string& to) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(from);
  int64_t strf = test::FindFourCC(bytes, "strf");
  ASSERT_GT(strf, 0);
  size_t height = size_t(strf) + 8 + 8;
  int32_t value = int32_t(uint32_t(bytes[height]) | uint32_t(bytes[height + 1]) << 8 |
                          uint32_t(bytes[height + 2]) << 16 | uint32_t(bytes[height + 3]) << 24);
  uint32_t negated = uint32_t(-value);
  for (int i = 0; i < 4; ++i) bytes[height + size_t(i)] = uint8_t(negated >> (8 * i));
  test::WriteFileBytes(to, bytes);
}

const char* kDiv3 = "-c:v msmpeg4 -vtag DIV3 -g 5";

struct Movies {
  Movies() {
    MakeMovie(File("div3"), kDiv3);
    MakeMovie(File("div4"), "-c:v msmpeg4 -vtag div4 -g 5");
    MakeMovie(File("xvid"), "-c:v mpeg4 -vtag XVID -g 5 -bf 0");
    MakeMovie(File("div3_320x240"), kDiv3, "320x240");
    MakeMovie(File("div3_352x288"), kDiv3, "352x288");
    MakeMovie(File("div3_30fps"), kDiv3, "64x48", 30);
    MakeMovie(File("div3_44k_stereo"), kDiv3, "64x48", 25, "sample_rate=44100 -ac 2");
    MakeMovie(File("raw"), "-c:v rawvideo -pix_fmt bgr24");
    MakeRowsFlipped(File("raw"), File("raw_bottom_up"));
  }
  std::string File(const std::string& name) const { return dir.File(name + ".avi"); }
  TempDir dir;
};

class MovieMix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { movies_ = new Movies; }
  static void TearDownTestSuite() {
    delete movies_;
    movies_ = nullptr;
  }

  static Movies* movies_;
  MessageHost host;
};

Movies* MovieMix::movies_ = nullptr;

TEST_F(MovieMix, TheFinalWriterRefusesMoviesThatCannotBeMixed) {
  struct Case {
    const char* low;
    const char* fast;
    std::string differs;  // empty: the two mix
    bool fastRows = true;
  };
  const std::vector<Case> cases = {
      {"div3", "xvid", "the video codecs differ (DIV3 and XVID)"},
      {"div3", "div4", ""},
      {"div3_320x240", "div3_352x288", "the frame sizes differ (320x240 and 352x288)"},
      {"div3", "div3_30fps", "the frame rates differ (25 fps and 30 fps)"},
      {"raw_bottom_up", "raw", "the row orders differ (bottom-up and top-down)"},
      {"div3_44k_stereo", "div3",
       "the audio formats differ (PCM 44100 Hz stereo 16-bit and PCM 22050 Hz mono 16-bit)"},
      {"div3_30fps", "xvid",
       "the video codecs differ (DIV3 and XVID) and the frame rates differ (30 fps and 25 fps)"},
      // Only the movies rows take frames from need to agree.
      {"div3", "xvid", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.low) + " + " + c.fast);
    host.messages.clear();
    host.DeleteAllRows();
    CAVIFile low, fast;
    ASSERT_TRUE(low.Open(movies_->File(c.low)));
    ASSERT_TRUE(fast.Open(movies_->File(c.fast)));
    host.SetEncodingRow(low, true, 0, 5, -1);
    host.SetEncodingRow(c.fastRows ? fast : low, !c.fastRows, 5, 10, -1);
    TempDir out;
    std::string final = out.File("final.avi");
    test::WriteFileBytes(final, {'o', 'l', 'd'});
    CCreationJob job;
    job.host = &host;
    job.lowMovie = &low;
    job.fastMovie = &fast;
    job.SetFinalOutput(final, 25);
    job.SetMode(kModeWriteFinal);
    job.Execute();
    if (c.differs.empty()) {
      EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
      EXPECT_EQ(host.status, "Writing Sucessfull!");
      EXPECT_EQ(test::DecodeErrors(final), "");
      continue;
    }
    std::string refusal = "Cannot put " + low.GetFileName() + " and " + fast.GetFileName() +
                          " into one AVI: " + c.differs +
                          ". One decoder could not play them as one stream; nothing was written.";
    EXPECT_FALSE(job.GetOutcome().done);
    EXPECT_EQ(job.GetOutcome().failure, refusal);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: " + refusal});
    EXPECT_EQ(host.status, "Writing failed!");
    EXPECT_EQ(test::ReadFileBytes(final), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(MixRefusal({&low, &fast}), refusal);
  }
}

// Three movies: the first that differs from the first movie is named.
TEST_F(MovieMix, TheFirstMovieThatDiffersIsNamed) {
  CAVIFile a, b, c, closed;
  ASSERT_TRUE(a.Open(movies_->File("div3")));
  ASSERT_TRUE(b.Open(movies_->File("div4")));
  ASSERT_TRUE(c.Open(movies_->File("div3_30fps")));
  EXPECT_EQ(MixRefusal({&a, &b}), "");
  EXPECT_EQ(MixRefusal({&closed, &a, nullptr, &b}), "");
  std::string refusal = MixRefusal({&a, &b, &c});
  EXPECT_EQ(refusal.rfind("Cannot put " + a.GetFileName() + " and " + c.GetFileName() + " ", 0), 0u)
      << refusal;
}

}  // namespace
}  // namespace zembrel
