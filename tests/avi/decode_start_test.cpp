// Where decoding must start: MPEG-4 picture headers read bit by bit, and the
// key frame chosen for a frame over streams of every kind of group of pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avi/fourcc.h"
#include "avi/keyframe_probe_h264.h"
#include "avi/keyframe_probe_mpeg4.h"
#include "avi/reader_decode_start.h"
#include "avi/structs.h"

namespace zembrel {
namespace {

// Bits written from the most significant end of each byte.
class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  void StartCode(uint8_t code) {
    while (bit_ % 8 != 0) Bits(1, 1);  // stuffing before a start code
    for (uint8_t b : {uint8_t(0), uint8_t(0), uint8_t(1), code}) Bits(b, 8);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  size_t bit_ = 0;
};

// A VOL header with time increments counted to `resolution`.
void WriteVol(BitWriter& w, uint32_t resolution, bool lowDelay) {
  w.StartCode(0x20);
  w.Bits(0, 1);   // random_accessible_vol
  w.Bits(1, 8);   // simple object type
  w.Bits(1, 1);   // is_object_layer_identifier
  w.Bits(2, 4);   // verid
  w.Bits(1, 3);   // priority
  w.Bits(15, 4);  // extended pixel aspect ratio
  w.Bits(12, 8);
  w.Bits(11, 8);
  w.Bits(1, 1);  // vol_control_parameters
  w.Bits(1, 2);  // chroma 4:2:0
  w.Bits(lowDelay ? 1 : 0, 1);
  w.Bits(1, 1);  // vbv parameters follow
  w.Bits(0x5A5A5A5A, 32);
  w.Bits(0x5A5A5A5A, 32);
  w.Bits(0x5A5A, 15);
  w.Bits(0, 2);  // rectangular
  w.Bits(1, 1);
  w.Bits(resolution, 16);
  w.Bits(1, 1);
  w.Bits(0, 1);  // fixed_vop_rate
}

// A VOP of `type` ("IPBS"), one second and a time increment of all ones in,
// coded or not, then a few bytes of picture.
void WriteVop(BitWriter& w, char type, bool coded, int timeBits) {
  w.StartCode(0xB6);
  w.Bits(uint32_t(std::string("IPBS").find(type)), 2);
  w.Bits(0b10, 2);  // modulo_time_base: one second
  w.Bits(1, 1);
  w.Bits((1u << timeBits) - 1, timeBits);
  w.Bits(1, 1);
  w.Bits(coded ? 1 : 0, 1);
  w.Bits(0x3C3C3C, 24);
}

constexpr uint32_t kResolution = 25;  // five bits of time increment
constexpr int kTimeBits = 5;

// A stored frame from its VOPs: "I", "PB" (packed), "N" (an I-VOP not coded,
// as packed B-frames leave), "n" (a P-VOP not coded), "" (a dropped frame);
// "V" before them puts a VOL header first.
std::vector<uint8_t> Frame(const std::string& vops, bool lowDelay = false) {
  BitWriter w;
  for (char c : vops) {
    if (c == 'V') {
      WriteVol(w, kResolution, lowDelay);
    } else if (c == 'N' || c == 'n') {
      WriteVop(w, c == 'N' ? 'I' : 'P', false, kTimeBits);
    } else {
      WriteVop(w, c, true, kTimeBits);
    }
  }
  return w.Take();
}

TEST(AviMpeg4Headers, VolAndVops) {
  Mpeg4Vol vol = FindMpeg4Vol(Frame("VI"));
  EXPECT_TRUE(vol.found);
  EXPECT_EQ(vol.timeIncrementBits, kTimeBits);
  EXPECT_FALSE(vol.lowDelay);
  EXPECT_TRUE(FindMpeg4Vol(Frame("VI", true)).lowDelay);
  EXPECT_FALSE(FindMpeg4Vol(Frame("IV")).found) << "a VOL after the first picture";
  EXPECT_FALSE(FindMpeg4Vol(Frame("")).found);

  const std::pair<uint32_t, int> widths[] = {{1, 1}, {2, 1}, {3, 2}, {30000, 15}, {65535, 16}};
  for (const auto& [resolution, bits] : widths) {
    BitWriter w;
    WriteVol(w, resolution, false);
    EXPECT_EQ(FindMpeg4Vol(w.Take()).timeIncrementBits, bits) << resolution;
  }

  struct Row {
    std::string frame;
    std::string types;  // as Frame() spells them
  };
  const Row rows[] = {{"I", "I"}, {"VI", "I"}, {"PB", "PB"}, {"N", "N"},
                      {"n", "n"}, {"B", "B"},  {"S", "S"},   {"", ""}};
  for (const Row& row : rows) {
    std::string got;
    for (const Mpeg4Vop& v : Mpeg4Vops(Frame(row.frame), vol)) {
      char c = "IPBS"[int(v.type)];
      got += v.coded ? c : (c == 'I' ? 'N' : 'n');
    }
    EXPECT_EQ(got, row.types) << row.frame;
  }
  // Without a VOL the time increment cannot be skipped: taken as coded.
  EXPECT_TRUE(Mpeg4Vops(Frame("N"), Mpeg4Vol{}).front().coded);
  // Cut inside the header: coded, as nothing says otherwise.
  std::vector<uint8_t> cut = Frame("N");
  cut.resize(5);
  ASSERT_EQ(Mpeg4Vops(cut, vol).size(), 1u);
  EXPECT_TRUE(Mpeg4Vops(cut, vol).front().coded);
}

// Frames in memory with their key flags, as the finder reads a stream.
class FakeFrames : public StoredFrames {
 public:
  // The first frame starts with a VOL header unless `volFirst` is false.
  FakeFrames(const std::vector<std::string>& frames, const std::vector<int64_t>& keys,
             bool lowDelay = false, bool volFirst = true) {
    for (size_t i = 0; i < frames.size(); ++i) {
      frames_.push_back(Frame((i == 0 && volFirst ? "V" : "") + frames[i], lowDelay));
    }
    keys_ = keys;
  }
  FakeFrames(std::vector<std::vector<uint8_t>> frames, const std::vector<int64_t>& keys)
      : frames_(std::move(frames)), keys_(keys) {}
  int64_t KeyFrameAtOrBefore(int64_t frame) const override {
    int64_t found = -1;
    for (int64_t k : keys_) {
      if (k <= frame) found = k;
    }
    return found;
  }
  int64_t FrameCount() const override { return int64_t(frames_.size()); }
  Status ReadFrameHead(int64_t frame, size_t limit, std::vector<uint8_t>& bytes) const override {
    bytes = frames_.at(size_t(frame));
    if (bytes.size() > limit) bytes.resize(limit);
    return Status::Ok();
  }

 private:
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<int64_t> keys_;
};

std::vector<uint8_t> FormatFor(const std::string& fourcc) {
  BitmapInfoHeader h;
  h.width = 16;
  h.height = 16;
  h.bitCount = 24;
  h.compression = TextToFourCC(fourcc);
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, h);
  return format;
}

struct StartRow {
  int64_t frame;
  DecodeStart start;
};

struct StreamCase {
  const char* name;
  std::vector<std::string> frames;
  std::vector<int64_t> keys;
  std::vector<StartRow> rows;
  const char* fourcc = "XVID";
  bool lowDelay = false;
};

const StreamCase kStreams[] = {
    {"NoBFrames", {"I", "P", "P", "I", "P", "P"}, {0, 3}, {{0, {0, 0}}, {3, {3, 0}}, {5, {3, 0}}}},
    // Closed groups: the B-frames before a key frame are stored before it.
    {"ClosedGop",
     {"I", "P", "B", "B", "P", "I", "P", "B"},
     {0, 5},
     {{4, {0, 0}}, {5, {5, 0}}, {7, {5, 0}}}},
    // Decoding order: the two B-frames after the I-frame at 7 show before it.
    {"OpenGop",
     {"I", "P", "B", "B", "P", "B", "B", "I", "B", "B", "P", "B", "B", "I", "B"},
     {0, 7, 13},
     {{6, {0, 0}},
      {7, {0, 0}},
      {8, {0, 0}},
      {9, {7, 2}},
      {12, {7, 2}},
      {13, {7, 2}},
      {14, {13, 1}}}},
    // Packed: the B-frame showing first rides with the I-frame; the frame
    // where the I-frame shows holds a VOP not coded, yet is marked as a key
    // frame, as libxvid's muxing leaves it.
    {"PackedOpenGop",
     {"I", "PB", "B", "n", "PB", "B", "n", "IB", "B", "N", "PB", "B", "n"},
     {0, 7, 9},
     {{7, {0, 0}}, {8, {0, 0}}, {9, {7, 2}}, {10, {7, 2}}, {12, {7, 2}}}},
    {"PackedClosedGop",
     {"I", "PB", "B", "n", "PB", "n", "I", "PB", "B", "n"},
     {0, 6},
     {{5, {0, 0}}, {6, {6, 0}}, {9, {6, 0}}}},
    // A frame marked key whose first picture is not an I-VOP cannot start.
    {"KeyFlagOnAPFrame", {"I", "P", "P", "P", "P"}, {0, 2}, {{3, {0, 0}}}},
    // A VOL that says there are no B-frames: nothing after a key frame is read.
    {"LowDelay", {"I", "P", "I", "B"}, {0, 2}, {{3, {2, 0}}}, "XVID", true},
    // The first frame numbers the pictures, whatever follows it.
    {"BFramesAfterTheFirstKey", {"I", "B", "B", "P"}, {0}, {{1, {0, 0}}, {3, {0, 0}}}},
    {"NoKeyFrame", {"P", "P"}, {}, {{1, {0, 0}}}},
    // Other codecs start at their key frames; intra-only ones anywhere.
    {"Div3", {"I", "B", "B", "P", "I", "B", "B"}, {0, 4}, {{4, {4, 0}}, {5, {4, 0}}}, "DIV3"},
    {"Mjpeg", {"I", "I", "I"}, {0}, {{0, {0, 0}}, {2, {2, 0}}}, "MJPG"},
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class DecodeStartTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodeStartTest, KeyFrameAndLeadingFrames) {
  const StreamCase& c = GetParam();
  FakeFrames frames(c.frames, c.keys, c.lowDelay);
  std::vector<uint8_t> format = FormatFor(c.fourcc);
  for (const StartRow& row : c.rows) {
    DecodeStart start = FindDecodeStart(format, frames, row.frame);
    EXPECT_EQ(start.frame, row.start.frame) << "frame " << row.frame;
    EXPECT_EQ(start.leading, row.start.leading) << "frame " << row.frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeStartTest, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// The VOL may come in the format's codec data rather than the first frame.
TEST(DecodeStart, VolInTheCodecData) {
  FakeFrames frames({"I", "PB", "B", "n", "IB", "B", "N", "P"}, {0, 4, 6}, false, false);
  std::vector<uint8_t> format = FormatFor("DX50");
  BitWriter w;
  WriteVol(w, kResolution, false);
  std::vector<uint8_t> vol = w.Take();
  format.insert(format.end(), vol.begin(), vol.end());
  EXPECT_EQ(FindDecodeStart(format, frames, 7), (DecodeStart{4, 2}));
  // Without it, the VOP not coded at 6 cannot be told from a coded one.
  EXPECT_EQ(FindDecodeStart(FormatFor("DX50"), frames, 7), (DecodeStart{6, 0}));
}

// An H.264 access unit stored as one frame, from letters: "D" an IDR picture,
// "I" an I-picture, "R" an I-picture after a recovery point SEI that recovers
// at once, "L" one whose recovery point is 3 frames on, "P" and "B"; "A" puts
// an access unit delimiter first, "X" is a frame of no NAL units at all.
std::vector<uint8_t> H264Frame(const std::string& units) {
  std::vector<uint8_t> bytes;
  auto nal = [&](uint8_t header, std::vector<uint8_t> payload) {
    for (uint8_t b : {0, 0, 0, 1, int(header)}) bytes.push_back(uint8_t(b));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
  };
  for (char c : units) {
    if (c == 'X') {
      bytes.insert(bytes.end(), {0x12, 0x34, 0x56, 0x78});
    } else if (c == 'A') {
      nal(0x09, {0xF0});
    } else if (c == 'R' || c == 'L') {
      // Unregistered user data whose bytes 00 00 00 01 are escaped, then the
      // recovery point: recovery_frame_cnt, exact_match, broken_link, 2 bits.
      std::vector<uint8_t> sei = {5, 20};
      for (int i = 0; i < 16; ++i) sei.push_back(uint8_t(0x40 + i));
      sei.insert(sei.end(), {0, 0, 3, 0, 1});
      if (c == 'R') {
        sei.insert(sei.end(), {6, 1, 0xC0});
      } else {
        sei.insert(sei.end(), {6, 2, 0x24, 0x00});
      }
      sei.push_back(0x80);
      nal(0x06, sei);
    }
    if (c == 'A' || c == 'X') continue;
    BitWriter w;
    auto ue = [&w](uint32_t v) {  // Exp-Golomb
      int n = 0;
      while (((v + 1) >> n) > 1) ++n;
      w.Bits(0, n);
      w.Bits(v + 1, n + 1);
    };
    ue(0);                                      // first_mb_in_slice
    ue((c == 'P' ? 0 : c == 'B' ? 1 : 2) + 5);  // slice_type: every slice of this type
    w.Bits(0xAAAA, 16);
    nal(c == 'D' ? 0x65 : 0x41, w.Take());
  }
  return bytes;
}

TEST(AviH264Units, IdrRecoveryPointAndFirstSlice) {
  struct Row {
    std::string frame;
    bool idr, recovers;
    H264SliceType slice;
  };
  const Row rows[] = {
      {"D", true, false, H264SliceType::kI},     {"AD", true, false, H264SliceType::kI},
      {"R", false, true, H264SliceType::kI},     {"AR", false, true, H264SliceType::kI},
      {"L", false, false, H264SliceType::kI},    {"I", false, false, H264SliceType::kI},
      {"P", false, false, H264SliceType::kP},    {"B", false, false, H264SliceType::kB},
      {"X", false, false, H264SliceType::kNone}, {"A", false, false, H264SliceType::kNone},
  };
  for (const Row& row : rows) {
    H264AccessUnit unit = ReadH264AccessUnit(H264Frame(row.frame));
    EXPECT_EQ(unit.idr, row.idr) << row.frame;
    EXPECT_EQ(unit.recoversAtOnce, row.recovers) << row.frame;
    EXPECT_EQ(unit.firstSlice, row.slice) << row.frame;
  }
  // Cut anywhere, a frame gives a clear answer and reads nothing beyond it.
  std::vector<uint8_t> whole = H264Frame("AR");
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    H264AccessUnit unit = ReadH264AccessUnit(cut);
    EXPECT_FALSE(unit.idr) << n;
  }
}

struct H264Case {
  const char* name;
  std::string frames;  // one letter a frame, as H264Frame() spells them
  std::vector<int64_t> keys;
  std::vector<StartRow> rows;
};

const H264Case kH264Streams[] = {
    {"ClosedGops", "DPBBPDPBB", {0, 5}, {{4, {0, 0}}, {5, {5, 0}}, {8, {5, 0}}}},
    // The two B-frames stored after the recovery point at 7 show before it.
    {"OpenGop",
     "DPBBPBBRBBPBBRB",
     {0, 7, 13},
     {{6, {0, 0}}, {7, {0, 0}}, {8, {0, 0}}, {9, {7, 2}}, {12, {7, 2}}, {14, {13, 1}}}},
    {"OpenGopWithoutBFrames", "DPPRPP", {0, 3}, {{3, {3, 0}}, {5, {3, 0}}}},
    // Marked key, yet neither an IDR picture nor a recovery point at once.
    {"IPictureWithoutRecoveryPoint", "DPPIPP", {0, 3}, {{4, {0, 0}}}},
    {"RecoveryPointLater", "DPPLPP", {0, 3}, {{4, {0, 0}}}},
    {"KeyFlagOnAPFrame", "DPPPP", {0, 2}, {{3, {0, 0}}}},
};

void PrintTo(const H264Case& c, std::ostream* os) { *os << c.name; }

class H264DecodeStartTest : public ::testing::TestWithParam<H264Case> {};

TEST_P(H264DecodeStartTest, KeyFrameAndLeadingFrames) {
  const H264Case& c = GetParam();
  std::vector<std::vector<uint8_t>> stored;
  for (char unit : c.frames) stored.push_back(H264Frame(std::string("A") + unit));
  FakeFrames frames(stored, c.keys);
  for (const char* fourcc : {"H264", "x264", "AVC1"}) {
    for (const StartRow& row : c.rows) {
      EXPECT_EQ(FindDecodeStart(FormatFor(fourcc), frames, row.frame), row.start)
          << fourcc << " frame " << row.frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, H264DecodeStartTest, ::testing::ValuesIn(kH264Streams),
                         [](const auto& info) { return std::string(info.param.name); });

// As MP4 stores them, and a stream copied from MP4 into AVI keeps them: each
// NAL unit behind its 4-byte length, the codec data an avcC record saying so.
std::vector<uint8_t> LengthPrefixed(const std::vector<uint8_t>& annexB) {
  std::vector<uint8_t> out;
  const uint8_t start[] = {0, 0, 0, 1};
  auto at = std::search(annexB.begin(), annexB.end(), start, start + 4);
  while (at != annexB.end()) {
    auto next = std::search(at + 4, annexB.end(), start, start + 4);
    uint32_t length = uint32_t(next - (at + 4));
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(length >> shift));
    out.insert(out.end(), at + 4, next);
    at = next;
  }
  return out;
}

TEST(DecodeStart, H264UnitsBehindTheirLengths) {
  std::vector<uint8_t> format = FormatFor("avc1");
  const uint8_t avcC[] = {1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0};
  format.insert(format.end(), avcC, avcC + sizeof avcC);
  std::vector<std::vector<uint8_t>> stored;
  for (char unit : std::string("DPBBPBBRBBPBB"))
    stored.push_back(LengthPrefixed(H264Frame(std::string("A") + unit)));
  FakeFrames frames(stored, {0, 7});
  EXPECT_EQ(FindDecodeStart(format, frames, 8), (DecodeStart{0, 0}));
  EXPECT_EQ(FindDecodeStart(format, frames, 9), (DecodeStart{7, 2}));
  // Read as start codes, the same frames say nothing: taken as marked.
  EXPECT_EQ(FindDecodeStart(FormatFor("avc1"), frames, 9), (DecodeStart{7, 0, false}));
  // A length that overruns the frame reads what there is, and no further.
  std::vector<uint8_t> cut = stored[7];
  cut[3] = 0xFF;
  EXPECT_FALSE(ReadH264AccessUnit(cut, 4).recoversAtOnce);
}

// A key frame whose NAL units cannot be read is taken as it is marked, but
// not vouched for: a measuring plan does not start a span there.
TEST(DecodeStart, UnreadableH264KeyFrameIsTakenAsMarked) {
  FakeFrames frames({H264Frame("D"), H264Frame("P"), H264Frame("X"), H264Frame("P")}, {0, 2});
  EXPECT_EQ(FindDecodeStart(FormatFor("H264"), frames, 3), (DecodeStart{2, 0, false}));
  // Nor is a start vouched for whose B-frames a dropped frame hides, as a
  // muxer filling a gap in time leaves one.
  FakeFrames dropped({H264Frame("D"), H264Frame("P"), H264Frame("R"), {}, H264Frame("B")}, {0, 2});
  EXPECT_FALSE(FindDecodeStart(FormatFor("H264"), dropped, 4).exact);
  EXPECT_TRUE(FindsReorderedStarts(FormatFor("H264")));
  EXPECT_FALSE(FindsReorderedStarts(FormatFor("DIV3")));
}

}  // namespace
}  // namespace zembrel
