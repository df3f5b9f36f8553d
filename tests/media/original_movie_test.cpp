// An original in another container, opened through the demuxer: the media
// objects give the pictures an AVI of the same pictures gives, refuse to copy
// its frames, and a file that cannot be an original is refused with a message
// that names it once and says why.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/cavi_file.h"
#include "support/recording_sink.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;
using test::RecordingSink;
using test::TempDir;

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class OriginalMovieTest : public ::testing::Test {
 protected:
  // 3 s of 160x120 H.264 with B-frames and AAC in MP4, and an FFV1 AVI of the
  // pictures ffmpeg decodes from it.
  void SetUp() override {
    mp4_ = dir_.File("phone.mp4");
    avi_ = dir_.File("same_pictures.avi");
    // 3 s at 25 fps gives the 75 frames the tests count on. B-frames make the stored order differ
    // from the shown order, and -g 30 puts more than one key frame in the movie, so reaching a
    // frame at random takes real seeking.
    Ffmpeg(
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i sine=duration=3 "
        "-c:v libx264 -bf 3 -g 30 -keyint_min 5 -pix_fmt yuv420p -c:a aac " +
        Quote(mp4_));
    // FFV1 is lossless, so this AVI decodes to exactly the pictures ffmpeg got from the H.264 and
    // can be compared byte for byte. Passthrough neither repeats nor drops frames, which keeps
    // frame n the same picture in both files.
    Ffmpeg("-i " + Quote(mp4_) + " -vsync passthrough -c:v ffv1 -an " + Quote(avi_));
  }
  TempDir dir_;
  std::string mp4_;
  std::string avi_;
  RecordingSink messages_;
};

TEST_F(OriginalMovieTest, GivesThePicturesOfAnAviOfTheSamePictures) {
  CAVIFile movie;
  CAVIFile same;
  ASSERT_TRUE(movie.OpenOriginal(mp4_));
  ASSERT_TRUE(same.Open(avi_));
  // A null reader together with IsDemuxed tells that the movie came through the demuxer; an AVI
  // opened by the same call has a reader and is not demuxed.
  EXPECT_EQ(movie.GetReader(), nullptr);
  ASSERT_EQ(movie.GetFirstVideo(), 0);
  CAVIStream& video = *movie.GetStream(0);
  CAVIStream& reference = *same.GetStream(same.GetFirstVideo());
  EXPECT_TRUE(video.IsDemuxed());
  ASSERT_EQ(video.GetLength(), 75);
  EXPECT_EQ(video.GetLength(), reference.GetLength());
  EXPECT_EQ(movie.GetFileLength(), 75);
  EXPECT_EQ(video.GetRate(), 25);
  EXPECT_EQ(movie.GetFrameRect().right, 160);

  std::vector<test::ProbePacket> packets = test::ProbePackets(mp4_, 0);
  // Must stop the test on failure, because the loop below indexes packets up to 74.
  ASSERT_EQ(packets.size(), 75u);
  for (int n = 0; n < 75; ++n) {
    EXPECT_EQ(video.IsKeyFrame(n), packets[size_t(n)].key) << n;
    EXPECT_EQ(video.GetFrameBytes(n), packets[size_t(n)].size) << n;
  }

  std::vector<int> frames;
  // The fixed seed picks the same 30 frames in every run. They jump forwards and backwards and may
  // repeat, so a picture must not depend on the frame read before it.
  std::mt19937 random(7);
  for (int i = 0; i < 30; ++i) frames.push_back(int(random() % 75));
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  for (int n : frames) {
    int sizeA = 0;
    int sizeB = 0;
    ASSERT_NE(video.GetBitmapBuffer(n, &sizeA, a), nullptr) << n;
    ASSERT_NE(reference.GetBitmapBuffer(n, &sizeB, b), nullptr) << n;
    // The sizes must agree before the comparison, which bounds both buffers by sizeA. Only that
    // many bytes count, since the vectors are reused from frame to frame and may be longer.
    ASSERT_EQ(sizeA, sizeB);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + sizeA, b.begin())) << "frame " << n;
    YuvPicture pa;
    YuvPicture pb;
    ASSERT_TRUE(video.GetFramePlanes(n, pa));
    ASSERT_TRUE(reference.GetFramePlanes(n, pb));
    for (int plane = 0; plane < 3; ++plane) {
      for (int y = 0; y < pa.PlaneHeight(plane); ++y) {
        // Each picture steps by its own stride and only PlaneWidth bytes of a row are compared, so
        // different row padding in the two pictures does not matter.
        const uint8_t* rowA = pa.Data(plane) + ptrdiff_t(y) * pa.Stride(plane);
        const uint8_t* rowB = pb.Data(plane) + ptrdiff_t(y) * pb.Stride(plane);
        ASSERT_TRUE(std::equal(rowA, rowA + pa.PlaneWidth(plane), rowB))
            << "frame " << n << " plane " << plane << " row " << y;
      }
    }
  }
  EXPECT_TRUE(messages_.texts.empty());
}

// LOW, FAST, finals and merged files are AVIs copied from AVIs: pasting from
// the original is refused, said once, and writes no frame.
TEST_F(OriginalMovieTest, ItsFramesAreNotCopied) {
  CAVIFile movie;
  ASSERT_TRUE(movie.OpenOriginal(mp4_));
  std::string out = dir_.File("out.avi");
  {
    // The scope ends the target's life before the output is probed, and Close has to succeed
    // first, so that the probe sees a finished file.
    CAVIFile target;
    ASSERT_TRUE(target.Create(out));
    int number = target.AddStream(movie.CreateStreamCopy(target, 0));
    ASSERT_GE(number, 0);
    // Two adjacent ranges are pasted, and both results go to the same sink. The single message
    // expected below shows that the second refusal adds no text of its own.
    ShowMessages(messages_, target.PasteInto(movie.GetStream(0), number, 0, 10));
    ShowMessages(messages_, target.PasteInto(movie.GetStream(0), number, 10, 20));
    ASSERT_TRUE(target.Close());
  }
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_NE(messages_.texts[0].find("only AVI files can be copied from"), std::string::npos);
  EXPECT_EQ(Occurrences(messages_.texts[0], mp4_), 1);
  EXPECT_TRUE(test::ProbePackets(out, 0).empty());
}

TEST_F(OriginalMovieTest, AnAviOriginalStillGoesThroughOurReader) {
  CAVIFile movie;
  ASSERT_TRUE(movie.OpenOriginal(avi_));
  EXPECT_NE(movie.GetReader(), nullptr);
  EXPECT_FALSE(movie.GetStream(0)->IsDemuxed());
}

// One way to fail and the message it must give. The name is more than a label: when make is empty,
// the test picks how to build the file by comparing it, and a name that matches no branch gets the
// plain text file.
struct Refusal {
  const char* name;
  const char* file;
  // ffmpeg arguments before the output name, or empty for a file the test makes.
  const char* make;
  // Expected directly after the path and ": "; more text may follow it.
  const char* reason;
  // Whether the message must also suggest ffmpeg options for converting the movie.
  bool hint;
};

void CutInHalf(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  bytes.resize(bytes.size() / 2);
  test::WriteFileBytes(path, bytes);
}

// The track's codec renamed to one nobody knows.
void RenameCodec(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  const std::string tag = "V_MJPEG";
  auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(at, bytes.end());
  // The new name is as long as the old one, 7 bytes, so no size or offset stored in the Matroska
  // file changes and only the codec is unknown.
  std::copy_n("V_ZJPEG", 7, at);
  test::WriteFileBytes(path, bytes);
}

TEST(OriginalRefusals, NameTheFileOnceAndSayWhy) {
  const std::string video = "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 ";
  const Refusal cases[] = {
      {"audio only", "song.m4a", "-f lavfi -i sine=duration=1 -c:a aac", "it has no video stream",
       false},
      {"unknown codec", "renamed.mkv", "", "its video is in a format FFmpeg does not know", false},
      {"encrypted", "drm.mp4", "", "its video is encrypted (DRM); it cannot be decoded", false},
      {"cut short, index at the end", "cut_end.mp4", "", "it is no movie FFmpeg reads", false},
      {"cut short, index first", "cut_front.mp4", "", "it is damaged or cut short", true},
      {"not a movie", "notes.txt", "", "it is no movie FFmpeg reads", false},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.File(c.file);
    std::string name = c.name;
    if (*c.make) {
      Ffmpeg(std::string(c.make) + " " + Quote(path));
    } else if (name == "unknown codec") {
      Ffmpeg(video + "-c:v mjpeg " + Quote(path));
      RenameCodec(path);
    } else if (name == "encrypted") {
      Ffmpeg(video +
             "-c:v libx264 -encryption_scheme cenc-aes-ctr -encryption_key "
             "00112233445566778899aabbccddeeff -encryption_kid "
             "00112233445566778899aabbccddeeff " +
             Quote(path));
    } else if (name == "cut short, index at the end") {
      // By default the MP4 index is written after the frame data, so the cut removes it and
      // nothing is left to find the frames by.
      Ffmpeg(video + "-c:v libx264 " + Quote(path));
      CutInHalf(path);
    } else if (name == "cut short, index first") {
      // Long enough that the first half holds whole frames.
      Ffmpeg(
          "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v libx264 -movflags "
          "+faststart " +
          Quote(path));
      // With +faststart the index comes first and survives the cut, while frames it lists are
      // gone. The file is thus recognised as a movie but reported as damaged, the one case here
      // that expects the hint.
      CutInHalf(path);
    } else {
      test::WriteFileBytes(path, std::vector<uint8_t>(300, 'x'));
    }
    RecordingSink messages;
    CAVIFile movie;
    EXPECT_FALSE(ShowOpenMessages(messages, movie, movie.OpenOriginal(path)));
    EXPECT_FALSE(movie.IsOpen());
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string& text = messages.texts[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Failed to open the movie " + path + ": " + c.reason, 0), 0u) << text;
    EXPECT_EQ(Occurrences(text, path), 1) << text;
    // Comparing the two booleans checks both directions: the hint must be there when expected and
    // absent otherwise.
    EXPECT_EQ(text.find("-c:v ffv1 -c:a pcm_s16le") != std::string::npos, c.hint) << text;
  }
}

}  // namespace
}  // namespace zembrel
