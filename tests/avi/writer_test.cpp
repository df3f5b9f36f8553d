// The AVI writer, checked with ffprobe and ffmpeg (independent of our reader)
// and by walking the written bytes: packets and key flags come through, chunks
// lie interleaved by time whatever order they were appended in, files past the
// part size are OpenDML, and a failure leaves nothing under the file's name.

#include "avi/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "avi/byte_io.h"
#include "avi/file_io_temporary.h"
#include "avi/fourcc.h"
#include "support/avi_writer_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::DecodeErrors;
using test::Ffmpeg;
using test::ProbePacket;
using test::ProbePackets;
using test::ProbeStreamCount;
using test::ProbeStreamField;
using test::Quote;
using test::ReadFileRange;
using test::RiffChunk;
using test::TempDir;

// 16-bit mono at this rate is 44100 bytes a second; the expected lengths, times and chunk counts
// in the tests below all derive from it.
constexpr uint32_t kPcmRate = 22050;
// One full chunk is 16384 samples, or about 0.74 s of sound, which keeps the one-second
// interleaving tolerance below meaningful.
constexpr size_t kAudioChunkBytes = 32768;
const uint32_t kDiv3 = MakeFourCC("DIV3");

// An ffmpeg-made movie and what is needed to append its packets again: the open file, where each
// packet lies in it, and the format bytes to hand to SetFormat so the copy decodes like the
// source.
struct SourceMovie {
  std::string path;
  std::shared_ptr<RandomAccessFile> file;
  std::vector<ProbePacket> packets;  // ffprobe's pos is where a packet's bytes start
  std::vector<uint8_t> format;       // the video stream's strf
};

// rate over scale is the frame rate, 25 fps by default. A rate of 0 gives a stream whose chunks
// have no duration, which one test uses to make Close fail.
AviStreamInfo VideoInfo(uint32_t handler, uint32_t rate = 25) {
  AviStreamInfo info;
  info.fccType = fourcc::kVids;
  info.fccHandler = handler;
  info.scale = 1;
  info.rate = rate;
  return info;
}

// sampleSize is one 16-bit mono sample, so the stream's length counts samples and not chunks: 1000
// appended bytes give a length of 500.
AviStreamInfo PcmInfo() {
  AviStreamInfo info;
  info.fccType = fourcc::kAuds;
  info.scale = 1;
  info.rate = kPcmRate;
  info.sampleSize = 2;
  return info;
}

// WAVEFORMATEX of 16-bit mono PCM.
std::vector<uint8_t> PcmFormat() {
  // The fields go out in WAVEFORMATEX order: tag, channels, samples per second, bytes per second,
  // block alignment, bits per sample, and a zero count of extra bytes, 18 bytes in all.
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U16(kWaveFormatPcm);
  w.U16(1);
  w.U32(kPcmRate);
  w.U32(kPcmRate * 2);
  w.U16(2);
  w.U16(16);
  w.U16(0);
  return out;
}

// Builds a video strf holding just the bitmap header. The height has to be positive because it is
// cast to unsigned for sizeImage; 16x8 at 24 bits has rows of 48 bytes and an image of 384.
std::vector<uint8_t> BitmapFormat(int32_t width, int32_t height, uint16_t bitCount,
                                  uint32_t compression) {
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = bitCount;
  h.compression = compression;
  h.sizeImage = DibRowBytes(width, bitCount) * uint32_t(height);
  std::vector<uint8_t> out;
  AppendBitmapInfoHeader(out, h);
  return out;
}

// A 440 Hz tone, 16-bit mono.
std::vector<uint8_t> Tone(size_t samples) {
  std::vector<uint8_t> out(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    double v = std::sin(2 * M_PI * 440.0 * double(i) / kPcmRate) * 8000;
    // The value goes through int16_t first because converting a negative double straight to an
    // unsigned type is undefined; the second cast then keeps the two's complement bits. The
    // amplitude of 8000 stays well inside the 16-bit range.
    StoreLE16(&out[2 * i], uint16_t(int16_t(v)));
  }
  return out;
}

// Appends audio the way the program does: chunks of at most 32 KB.
void AppendAudio(AviWriter& writer, int stream, const std::vector<uint8_t>& pcm) {
  for (size_t at = 0; at < pcm.size(); at += kAudioChunkBytes) {
    // The last chunk takes what is left: 441000 bytes become 13 full chunks and one of 15016.
    size_t n = std::min(kAudioChunkBytes, pcm.size() - at);
    ASSERT_TRUE(writer.AppendChunk(stream, std::span(pcm.data() + at, n), true).ok());
  }
}

// Uses EXPECT because a function that returns a value cannot hold an ASSERT. After a failed read
// the failure is recorded and a buffer of the requested size still comes back, so the caller's
// comparison can run.
std::vector<uint8_t> Bytes(const RandomAccessFile& file, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(file.ReadAt(offset, out.data(), out.size()).ok());
  return out;
}

// nth counts among the header chunks with this id, so strh or strf number 1 belongs to the second
// stream. A missing chunk gives an empty vector, which tests also use to show that a chunk is
// absent.
std::vector<uint8_t> Header(const std::string& path, uint32_t id, size_t nth = 0) {
  auto chunks = test::ReadHeaderChunks(path, id);
  return nth < chunks.size() ? chunks[nth] : std::vector<uint8_t>{};
}

// A header that does not parse is recorded as a failure and replaced by a default one, so the
// caller can read its fields without checking again.
AviMainHeader MainHeader(const std::string& path) {
  auto parsed = ParseMainHeader(Header(path, fourcc::kAvih));
  EXPECT_TRUE(parsed.ok()) << parsed.message();
  return parsed.ok() ? *parsed : AviMainHeader{};
}

AviStreamInfo StreamHeader(const std::string& path, size_t stream) {
  auto parsed = ParseStreamHeader(Header(path, fourcc::kStrh, stream));
  EXPECT_TRUE(parsed.ok()) << parsed.message();
  return parsed.ok() ? *parsed : AviStreamInfo{};
}

// Audio is compared by this sum, so those checks do not depend on how ffprobe cuts the sound into
// packets.
int64_t TotalSize(const std::vector<ProbePacket>& packets) {
  int64_t sum = 0;
  for (const ProbePacket& p : packets) sum += p.size;
  return sum;
}

// Lists hidden names too, so a named temporary file left behind shows up. The iterator gives no
// particular order; a test that expects several names has to sort them first.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// The source's packets as ffprobe sees them in `path`: same sizes, key flags, bytes.
void ExpectSamePackets(const SourceMovie& source, const std::string& path, int stream) {
  // Takes positions and sizes from ffprobe's view of the new file, then reads the bytes of both
  // files at their own positions, since a packet's offset may differ between them.
  std::vector<ProbePacket> got = ProbePackets(path, stream);
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(got.size(), source.packets.size());
  auto out = RandomAccessFile::Open(path);
  ASSERT_TRUE(out.ok()) << out.message();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    const ProbePacket& want = source.packets[i];
    // Also fatal: with differing sizes the byte comparison would only repeat the same failure at
    // length.
    ASSERT_EQ(got[i].size, want.size);
    EXPECT_EQ(got[i].key, want.key);
    EXPECT_EQ(Bytes(**out, uint64_t(got[i].pos), uint64_t(got[i].size)),
              Bytes(*source.file, uint64_t(want.pos), uint64_t(want.size)));
  }
}

// A stream's OpenDML indexes against the chunks on disk (`keys`: one flag per
// chunk of the stream): each part's ix## lists that part's chunks of the
// stream (data offset, size, key bit), and the stream's indx points at every
// ix## with its size and duration. ffmpeg is no judge of these: it finds a
// chunk by scanning when an index is a little off.
void ExpectOpenDmlIndexes(const std::string& path, int stream, const std::vector<bool>& keys,
                          uint32_t sampleSize) {
  // The stream number picks the nth indx chunk, which holds as long as the streams before it have
  // an indx of their own.
  std::vector<uint8_t> indx = Header(path, fourcc::kIndx, size_t(stream));
  // 24 bytes is the fixed head of a super index, before its first entry; the load at byte 8 and
  // the reads below rely on it.
  ASSERT_GE(indx.size(), 24u);
  // The data chunk id follows the entry size (2 bytes), two type bytes and the entry count (4
  // bytes), hence offset 8.
  const uint32_t dataId = LoadLE32(&indx[8]);
  // Builds the id with a single digit, so this check works for streams 0 to 9.
  const uint32_t indexId = TextToFourCC("ix0" + std::to_string(stream));
  std::vector<RiffChunk> chunks = test::ReadMoviChunks(path);
  ByteReader super(indx);
  // Entries are measured in 32-bit words: 4 words are an 8-byte offset, a 4-byte size and a 4-byte
  // duration.
  EXPECT_EQ(super.U16(), 4);
  super.Skip(2);
  uint32_t superEntries = super.U32();
  // Passes the chunk id and three reserved words, which leaves the reader at byte 24, on the first
  // entry. From here the reader advances by one entry for each part that holds data of the stream.
  super.Skip(16);
  size_t seen = 0;  // chunks of the stream so far
  uint32_t used = 0;
  for (const RiffChunk& part : test::ReadTopLevel(path)) {
    std::vector<RiffChunk> data;
    const RiffChunk* index = nullptr;
    for (const RiffChunk& c : chunks) {
      // A part covers its 8-byte header and its size, so chunks outside that half-open range
      // belong to another part. The chunk list spans the whole file and is filtered again for each
      // part.
      if (c.offset < part.offset || c.offset >= part.offset + 8 + part.size) continue;
      if (c.id == dataId) data.push_back(c);
      // Points into the chunks vector, which must not change while the pointer is in use.
      if (c.id == indexId) index = &c;
    }
    // A part without chunks of this stream uses up no super index entry, so the reader must not
    // move on for it.
    if (data.empty()) continue;
    SCOPED_TRACE("part at byte " + std::to_string(part.offset));
    ASSERT_NE(index, nullptr);
    // Counts the part and makes sure that the super index still has an entry for it before one is
    // read.
    ASSERT_LT(used++, superEntries);
    uint64_t bytes = 0;
    for (const RiffChunk& c : data) bytes += c.size;
    // A super index entry gives the absolute position of the ix## chunk's header, and a size that
    // includes that header's 8 bytes, which RiffChunk's size leaves out.
    EXPECT_EQ(super.U64(), index->offset);
    EXPECT_EQ(super.U32(), index->size + 8);
    // The duration is in the stream's own units: samples if it has a sample size, otherwise
    // chunks. Three audio chunks of 32768 bytes at 2 bytes a sample give 49152; three video frames
    // give 3.
    EXPECT_EQ(super.U32(), sampleSize ? bytes / sampleSize : data.size());

    std::vector<uint8_t> ix = ReadFileRange(path, index->offset + 8, index->size);
    ByteReader r(ix);
    // Two words per entry here: a 4-byte offset and a 4-byte size.
    EXPECT_EQ(r.U16(), 2);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.U8(), 1);  // an index of chunks
    ASSERT_EQ(r.U32(), data.size());
    EXPECT_EQ(r.U32(), dataId);
    // Entry offsets are only 32 bits wide, so they count from this 64-bit base, which lets a part
    // lie beyond 4 GB.
    uint64_t base = r.U64();
    r.Skip(4);
    for (const RiffChunk& c : data) {
      // These entries point at a chunk's data, behind its 8-byte header, unlike idx1 entries,
      // which point at the header.
      EXPECT_EQ(base + r.U32(), c.offset + 8);
      uint32_t size = r.U32();
      // The top bit of the size is a flag, so it is masked off before comparing. A set bit means
      // the chunk is not a key frame: a 100-byte delta frame is stored as 0x80000064.
      EXPECT_EQ(size & 0x7FFFFFFF, c.size);
      // seen runs on across the parts while keys covers the whole stream, so a surplus chunk has
      // to stop here before it indexes past the end.
      ASSERT_LT(seen, keys.size());
      EXPECT_EQ((size >> 31) == 0, keys[seen]) << "chunk " << seen;
      ++seen;
    }
    EXPECT_FALSE(r.failed());
  }
  // Together these two catch what the loop cannot see: super index entries left over after the
  // last part, and chunks missing from the file.
  EXPECT_EQ(used, superEntries);
  EXPECT_EQ(seen, keys.size());
}

// The ways a file is written: laid out on Close or in place, and with its
// temporary file unnamed or, as on file systems without O_TMPFILE, named.
struct WriteWay {
  const char* name;
  bool inPlace;
  bool unnamed;
};
// The order matters to the test that takes entry 2 directly as its in-place way. The names label
// failures in the traces.
const WriteWay kWays[] = {{"laid_out", false, true},
                          {"laid_out_named", false, false},
                          {"in_place", true, true},
                          {"in_place_named", true, false}};

// Switches unnamed temporary files off for its lifetime when the way says so.
class TemporaryKind {
 public:
  // Declare it before the writers it is meant for, so that it outlives them. The destructor
  // switches unnamed files back on whatever the setting was before, so a nested object would end
  // the outer one's effect early.
  explicit TemporaryKind(const WriteWay& way) { SetUnnamedTemporaryFiles(way.unnamed); }
  ~TemporaryKind() { SetUnnamedTemporaryFiles(true); }
};

// The default part size of 1 GiB keeps the small test files in a single RIFF part.
AviWriterOptions OptionsFor(const WriteWay& way, uint64_t partBytes = uint64_t(1) << 30) {
  AviWriterOptions options;
  options.partBytes = partBytes;
  options.inPlace = way.inPlace;
  return options;
}

// gtest builds a new fixture for each test, so dir starts empty every time. Tests that expect
// exact folder contents depend on that, and some use a second TempDir to keep the source movie out
// of the listing.
class AviWriterTest : public ::testing::Test {
 protected:
  // `seconds` of 160x120 DIV3 at 25 fps with a key frame every 12.
  SourceMovie MakeDiv3(const std::string& name, int seconds) {
    SourceMovie movie;
    movie.path = dir.File(name);
    Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25 -t " + std::to_string(seconds) +
           " -c:v msmpeg4 -vtag DIV3 -g 12 " + Quote(movie.path));
    auto file = RandomAccessFile::Open(movie.path);
    EXPECT_TRUE(file.ok()) << file.message();
    if (file.ok()) movie.file = *file;
    movie.packets = ProbePackets(movie.path, 0);
    // The strf comes from ffmpeg's own file, so the copies carry exactly the codec header that the
    // packets were encoded for.
    movie.format = Header(movie.path, fourcc::kStrf);
    return movie;
  }

  // Takes the options by value so it can turn sync off without touching the caller's. A failed
  // Create is recorded and gives a null pointer. Tests about Create itself call it directly
  // instead.
  std::unique_ptr<AviWriter> NewWriter(const std::string& path, AviWriterOptions options = {}) {
    options.sync = false;  // nothing here needs to survive a crash
    auto writer = AviWriter::Create(path, options);
    EXPECT_TRUE(writer.ok()) << writer.message();
    return writer.ok() ? std::move(*writer) : nullptr;
  }

  // Returns the stream number that later appends need. The format is set right after the stream is
  // added because an in-place writer no longer takes a format of another size once chunks have
  // arrived.
  static int AddDiv3Stream(AviWriter& writer, const SourceMovie& source) {
    int stream = writer.AddStream(VideoInfo(kDiv3));
    EXPECT_TRUE(writer.SetFormat(stream, source.format).ok());
    return stream;
  }

  // The bytes are a temporary vector that is gone after each call, so the writer has to have taken
  // them by the time AppendChunk returns.
  static void AppendFrames(AviWriter& writer, int stream, const SourceMovie& source) {
    for (const ProbePacket& p : source.packets) {
      ASSERT_TRUE(
          writer.AppendChunk(stream, Bytes(*source.file, uint64_t(p.pos), uint64_t(p.size)), p.key)
              .ok());
    }
  }

  static int AddPcmStream(AviWriter& writer) {
    int stream = writer.AddStream(PcmInfo());
    EXPECT_TRUE(writer.SetFormat(stream, PcmFormat()).ok());
    return stream;
  }

  // For tests where closing has to work. Those that expect an error call the writer's own Close
  // and look at its status.
  static void Close(AviWriter& writer) {
    Status closed = writer.Close();
    ASSERT_TRUE(closed.ok()) << closed.message();
  }

  TempDir dir;
};

// Frames given as bytes, as one piece of the source file, or as several
// pieces with an empty one among them; the source's own handle is dropped
// before Close, so the writer must keep the file open itself.
TEST_F(AviWriterTest, CopiesThePacketsOfAnFfmpegMovie) {
  SourceMovie source = MakeDiv3("source.avi", 2);
  // 2 s at 25 fps. The literal 50 in the checks below depends on it.
  ASSERT_EQ(source.packets.size(), 50u);
  using Append =
      std::function<Status(AviWriter&, int, std::shared_ptr<RandomAccessFile>, const ProbePacket&)>;
  // Each case appends the same packet in another way, and the checks after Close are the same for
  // all of them.
  struct Case {
    const char* name;
    Append append;
  };
  const Case cases[] = {
      {"bytes",
       [](AviWriter& w, int s, std::shared_ptr<RandomAccessFile> f, const ProbePacket& p) {
         return w.AppendChunk(s, Bytes(*f, uint64_t(p.pos), uint64_t(p.size)), p.key);
       }},
      {"one_piece",
       [](AviWriter& w, int s, std::shared_ptr<RandomAccessFile> f, const ProbePacket& p) {
         // The extent is a local that the span merely points at, so the writer must copy it during
         // the call and not keep the span.
         FileExtent piece{uint64_t(p.pos), uint64_t(p.size)};
         return w.AppendChunkFromFile(s, f, std::span(&piece, 1), p.key);
       }},
      {"three_pieces",
       [](AviWriter& w, int s, std::shared_ptr<RandomAccessFile> f, const ProbePacket& p) {
         // Rounds down, and the last piece takes the remainder: 1000 bytes become 333, 0, 333 and
         // 334.
         uint64_t third = uint64_t(p.size) / 3;
         uint64_t at = uint64_t(p.pos);
         const FileExtent pieces[] = {{at, third},
                                      {at + third, 0},
                                      {at + third, third},
                                      {at + 2 * third, uint64_t(p.size) - 2 * third}};
         return w.AppendChunkFromFile(s, f, pieces, p.key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".avi");
    auto writer = NewWriter(path);
    int stream = AddDiv3Stream(*writer, source);
    {
      // A handle apart from source.file. When the block ends, the writer's reference is the one
      // that can still keep it open, and the referenced bytes are read after that, on Close.
      auto file = RandomAccessFile::Open(source.path);
      ASSERT_TRUE(file.ok());
      for (const ProbePacket& p : source.packets) {
        Status s = c.append(*writer, stream, *file, p);
        ASSERT_TRUE(s.ok()) << s.message();
      }
    }
    // The length has to be known before Close, in frames for a stream without a sample size.
    EXPECT_EQ(writer->StreamLength(stream), 50);
    Close(*writer);

    ExpectSamePackets(source, path, 0);
    EXPECT_EQ(ProbeStreamField(path, 0, "codec_tag_string"), "DIV3");
    EXPECT_EQ(ProbeStreamField(path, 0, "nb_frames"), "50");
    EXPECT_EQ(ProbeStreamField(path, 0, "width"), "160");
    EXPECT_EQ(DecodeErrors(path), "");
  }
}

// The program appends all video, then all audio; players need audio next to
// the video it plays with. The file must not depend on the append order.
TEST_F(AviWriterTest, InterleavesByTimeWhateverTheAppendOrder) {
  constexpr int kSeconds = 10;
  SourceMovie source = MakeDiv3("source.avi", kSeconds);
  // 220500 samples, or 441000 bytes, which AppendAudio cuts into 14 chunks.
  std::vector<uint8_t> pcm = Tone(kPcmRate * kSeconds);
  struct Case {
    const char* name;
    bool videoFirst;
  };
  const Case cases[] = {{"video_then_audio", true}, {"audio_then_video", false}};
  std::vector<std::vector<uint8_t>> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".avi");
    auto writer = NewWriter(path);
    int video = AddDiv3Stream(*writer, source);
    int audio = AddPcmStream(*writer);
    // The frames go in either before or after the audio, so exactly one of the two calls runs for
    // each case.
    if (c.videoFirst) AppendFrames(*writer, video, source);
    AppendAudio(*writer, audio, pcm);
    if (!c.videoFirst) AppendFrames(*writer, video, source);
    EXPECT_EQ(writer->StreamLength(audio), int64_t(kPcmRate) * kSeconds);
    Close(*writer);

    ExpectSamePackets(source, path, 0);
    EXPECT_EQ(TotalSize(ProbePackets(path, 1)), int64_t(pcm.size()));
    EXPECT_EQ(DecodeErrors(path), "");
    // Kept whole for the byte comparison after the loop.
    files.push_back(test::ReadFileBytes(path));

    // Walk the chunks: each audio chunk starts within a second of the video beside it.
    int framesBefore = 0;
    uint64_t audioBytesBefore = 0;
    int audioChunks = 0;
    for (const RiffChunk& chunk : test::ReadMoviChunks(path)) {
      // Stream 0 carries compressed video (dc) and stream 1 audio (wb). Anything else in the movi
      // list is passed over.
      if (chunk.id == MakeFourCC("00dc")) ++framesBefore;
      if (chunk.id != MakeFourCC("01wb")) continue;
      // The start time follows from the bytes before the chunk: the second one starts after 32768
      // bytes, or 16384 samples, at 0.743 s. About 19 frames, or 0.76 s of video, should stand
      // before it.
      double audioStart = double(audioBytesBefore) / 2 / kPcmRate;
      double videoTime = double(framesBefore) / 25;
      EXPECT_LE(std::abs(audioStart - videoTime), 1.0) << "audio chunk " << audioChunks;
      audioBytesBefore += chunk.size;
      ++audioChunks;
    }
    // Rounds up: (441000 + 32767) / 32768 is 14, counting the short last chunk.
    EXPECT_EQ(audioChunks, int((pcm.size() + kAudioChunkBytes - 1) / kAudioChunkBytes));
    EXPECT_EQ(framesBefore, kSeconds * 25);
    EXPECT_TRUE(MainHeader(path).flags & kAvifIsInterleaved);
  }
  // Byte for byte the same, headers and index included, which is stricter than having the same
  // chunk order.
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(AviWriterTest, HeadersDescribeTheStreams) {
  std::string path = dir.File("headers.avi");
  auto writer = NewWriter(path);
  // No handler and an uncompressed format: the chunks of such a stream are named 00db instead of
  // 00dc, as the walk further down expects.
  AviStreamInfo rgb = VideoInfo(0);
  rgb.name = "Picture";
  int video = writer->AddStream(rgb);
  ASSERT_TRUE(writer->SetFormat(video, BitmapFormat(16, 8, 24, kBiRgb)).ok());
  int audio = AddPcmStream(*writer);
  AviStreamInfo text;
  text.fccType = MakeFourCC("txts");
  text.scale = 1;
  text.rate = 1;
  // An explicit frame must come through unchanged, whereas the video stream sets none and gets its
  // rectangle from the format's width and height.
  text.frame = FrameRect{1, 2, 3, 4};
  int subtitles = writer->AddStream(text);
  // Stream numbers count up from 0 in the order of AddStream. They also form the digits of the
  // chunk ids.
  EXPECT_EQ(std::vector<int>({video, audio, subtitles}), std::vector<int>({0, 1, 2}));

  // 50 frames of 1000 bytes, but frames 20 to 44 have 3000: the busiest
  // second holds 25 of those (the audio and text chunks start at 0 s).
  for (int i = 0; i < 50; ++i) {
    // The fill byte is the frame number, and every tenth frame is a key frame, so the index flags
    // below can be predicted from a frame's position.
    std::vector<uint8_t> frame(i >= 20 && i < 45 ? 3000 : 1000, uint8_t(i));
    ASSERT_TRUE(writer->AppendChunk(video, frame, i % 10 == 0).ok());
  }
  std::vector<uint8_t> pcm(1000, 0);
  ASSERT_TRUE(writer->AppendChunk(audio, pcm, true).ok());
  std::vector<uint8_t> line = {'h', 'i', '!'};
  ASSERT_TRUE(writer->AppendChunk(subtitles, line, true).ok());
  EXPECT_EQ(writer->StreamLength(audio), 500);
  Close(*writer);

  AviMainHeader main = MainHeader(path);
  // 1000000 µs times scale 1, divided by rate 25.
  EXPECT_EQ(main.microSecPerFrame, 40000u);
  EXPECT_EQ(main.totalFrames, 50u);
  EXPECT_EQ(main.streams, 3u);
  EXPECT_EQ(main.width, 16u);
  EXPECT_EQ(main.height, 8u);
  EXPECT_EQ(main.flags, kAvifHasIndex | kAvifIsInterleaved);
  // The rate counts the 8-byte chunk headers too: 25 frames of 3000 + 8 bytes are 75200 bytes in
  // the busiest second.
  EXPECT_EQ(main.maxBytesPerSec, 25u * 3008);
  EXPECT_GE(main.suggestedBufferSize, 3008u);

  AviStreamInfo v = StreamHeader(path, 0);
  EXPECT_EQ(v.length, 50u);
  // The stream's buffer size is the largest chunk's data alone, without the 8 header bytes that
  // the file-wide value above has to cover.
  EXPECT_EQ(v.suggestedBufferSize, 3000u);
  EXPECT_EQ(v.frame, (FrameRect{0, 0, 16, 8}));
  AviStreamInfo a = StreamHeader(path, 1);
  EXPECT_EQ(a.fccType, fourcc::kAuds);
  EXPECT_EQ(a.length, 500u);
  EXPECT_EQ(a.sampleSize, 2u);
  EXPECT_EQ(a.rate, kPcmRate);
  AviStreamInfo t = StreamHeader(path, 2);
  EXPECT_EQ(t.frame, (FrameRect{1, 2, 3, 4}));
  EXPECT_EQ(t.length, 1u);

  auto names = test::ReadHeaderChunks(path, fourcc::kStrn);
  // The other two streams have no name and must not get an empty strn.
  ASSERT_EQ(names.size(), 1u);
  // The name is stored with its terminating zero. The explicit length of 8 is needed, as the
  // string constructor would otherwise stop at that zero.
  EXPECT_EQ(std::string(names[0].begin(), names[0].end()), std::string("Picture\0", 8));
  EXPECT_EQ(Header(path, fourcc::kStrf, 0), BitmapFormat(16, 8, 24, kBiRgb));
  EXPECT_EQ(Header(path, fourcc::kStrf, 1), PcmFormat());

  // idx1 lists every chunk, relative to the movi list's type field.
  std::vector<RiffChunk> chunks = test::ReadMoviChunks(path);
  std::vector<test::Idx1Entry> index = test::ReadIdx1(path);
  ASSERT_EQ(index.size(), chunks.size());
  // 50 frames, one audio chunk and one text chunk.
  ASSERT_EQ(chunks.size(), 52u);
  uint64_t movi = test::FirstMoviTypeOffset(path);
  int frame = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    EXPECT_EQ(index[i].id, chunks[i].id);
    EXPECT_EQ(index[i].size, chunks[i].size);
    // Offsets count from the list's type field to a chunk's header, so a chunk directly behind
    // that field has offset 4.
    EXPECT_EQ(movi + index[i].offset, chunks[i].offset);
    bool isVideo = chunks[i].id == MakeFourCC("00db");
    // Audio and text chunks are always marked as key here. Video follows the i % 10 pattern of the
    // append loop, with frame counting the video chunks passed so far.
    EXPECT_EQ(index[i].flags, (!isVideo || frame % 10 == 0) ? kAviIfKeyFrame : 0u);
    frame += isVideo;
  }
  // The first chunks of the three streams all start at 0 s, and such a tie is settled by stream
  // number. The suffixes tell uncompressed video, audio and text apart.
  EXPECT_EQ(chunks[0].id, MakeFourCC("00db"));
  EXPECT_EQ(chunks[1].id, MakeFourCC("01wb"));
  EXPECT_EQ(chunks[2].id, MakeFourCC("02tx"));
  EXPECT_EQ(ProbeStreamField(path, 0, "codec_name"), "rawvideo");
  EXPECT_EQ(ProbeStreamField(path, 1, "codec_name"), "pcm_s16le");
}

// Dropped frames are stored as empty chunks, so the frames after them keep
// their times.
TEST_F(AviWriterTest, EmptyFramesAreWrittenAndIndexed) {
  SourceMovie source = MakeDiv3("source.avi", 1);
  std::string path = dir.File("dropped.avi");
  auto writer = NewWriter(path);
  int stream = AddDiv3Stream(*writer, source);
  // Covers two empty frames in a row as well as a single one.
  const std::vector<size_t> dropped = {3, 4, 10};
  for (size_t i = 0; i < source.packets.size(); ++i) {
    const ProbePacket& p = source.packets[i];
    bool drop = std::count(dropped.begin(), dropped.end(), i) > 0;
    auto bytes =
        drop ? std::vector<uint8_t>{} : Bytes(*source.file, uint64_t(p.pos), uint64_t(p.size));
    // An empty chunk is not marked as a key frame, even if the packet it stands for was one, since
    // a decoder cannot start there.
    ASSERT_TRUE(writer->AppendChunk(stream, bytes, p.key && !drop).ok());
  }
  Close(*writer);

  std::vector<RiffChunk> chunks = test::ReadMoviChunks(path);
  ASSERT_EQ(chunks.size(), source.packets.size());
  for (size_t i : dropped) EXPECT_EQ(chunks[i].size, 0u) << "frame " << i;
  std::vector<test::Idx1Entry> index = test::ReadIdx1(path);
  ASSERT_EQ(index.size(), chunks.size());
  for (size_t i : dropped) EXPECT_EQ(index[i].size, 0u) << "frame " << i;
  // Empty frames count towards the length; leaving them out would shift the later frames to
  // earlier times.
  EXPECT_EQ(StreamHeader(path, 0).length, uint32_t(source.packets.size()));
  EXPECT_EQ(ProbeStreamField(path, 0, "nb_frames"), std::to_string(source.packets.size()));
  EXPECT_EQ(DecodeErrors(path), "");
}

TEST_F(AviWriterTest, WritesFilesWithoutStreamsOrWithoutVideo) {
  std::string empty = dir.File("empty.avi");
  // The temporary writer lives to the end of this statement, so it is still there while Close
  // runs. No stream is added, yet the result must be a complete file.
  Close(*NewWriter(empty));
  std::vector<RiffChunk> top = test::ReadTopLevel(empty);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].type, fourcc::kAvi);
  // A RIFF size leaves out the chunk's own 8-byte header.
  EXPECT_EQ(top[0].size + 8, std::filesystem::file_size(empty));
  EXPECT_EQ(MainHeader(empty).streams, 0u);
  EXPECT_TRUE(test::ReadMoviChunks(empty).empty());
  EXPECT_EQ(ProbeStreamCount(empty), 0);

  std::string audioOnly = dir.File("audio.avi");
  auto writer = NewWriter(audioOnly);
  int audio = AddPcmStream(*writer);
  // 1.5 s, or 66150 bytes: two full chunks and a third of 614 bytes.
  std::vector<uint8_t> pcm = Tone(kPcmRate * 3 / 2);
  AppendAudio(*writer, audio, pcm);
  Close(*writer);
  EXPECT_EQ(ProbeStreamCount(audioOnly), 1);
  EXPECT_EQ(ProbeStreamField(audioOnly, 0, "codec_name"), "pcm_s16le");
  EXPECT_EQ(TotalSize(ProbePackets(audioOnly, 0)), int64_t(pcm.size()));
  // Without a video stream there is no frame duration to state, so the field is 0.
  EXPECT_EQ(MainHeader(audioOnly).microSecPerFrame, 0u);
  EXPECT_EQ(DecodeErrors(audioOnly), "");
}

TEST_F(AviWriterTest, CreateFailsWhereTheFileCannotBeWritten) {
  // A regular file that the second case then uses as if it were a folder.
  test::WriteFileBytes(dir.File("plain"), {1, 2, 3});
  const std::string cases[] = {
      dir.File("missing/out.avi"),  // no such folder
      dir.File("plain/out.avi"),    // a file where the folder should be
      dir.path(),                   // a folder where the file should be
      dir.File("sub/"),             // no file name
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    // Called directly since the failure is wanted. The error has to come from Create, before the
    // program has spent work on appending, and has to name the path.
    auto writer = AviWriter::Create(path);
    ASSERT_FALSE(writer.ok());
    EXPECT_NE(writer.message().find(path), std::string::npos) << writer.message();
  }
}

TEST_F(AviWriterTest, CloseFailsOnStreamsWithoutTime) {
  std::string path = dir.File("timeless.avi");
  auto writer = NewWriter(path);
  AviStreamInfo info = VideoInfo(kDiv3, 0);
  int stream = writer->AddStream(info);
  // The append is accepted although the stream has a rate of 0. The error comes from Close, where
  // it names both the stream and the file.
  ASSERT_TRUE(writer->AppendChunk(stream, std::vector<uint8_t>(10), true).ok());
  Status closed = writer->Close();
  ASSERT_FALSE(closed.ok());
  EXPECT_NE(closed.message().find("stream 0"), std::string::npos) << closed.message();
  EXPECT_NE(closed.message().find(path), std::string::npos) << closed.message();
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(AviWriterTest, AbandonedWritersLeaveNothing) {
  std::string path = dir.File("abandoned.avi");
  // Appends 2 MB, so there is real data to throw away. An ASSERT in here leaves just the lambda.
  auto fill = [&](AviWriter& writer) {
    int stream = writer.AddStream(VideoInfo(kDiv3));
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(writer.AppendChunk(stream, std::vector<uint8_t>(100000, 7), true).ok());
    }
  };
  for (const WriteWay& way : kWays) {
    SCOPED_TRACE(way.name);
    // Declared before the writers of this round and so destroyed after them.
    TemporaryKind kind(way);
    {
      // The first way to give up: the writer is destroyed without Close or Abandon when the block
      // ends.
      auto writer = NewWriter(path, OptionsFor(way));
      fill(*writer);
    }
    EXPECT_TRUE(FolderEntries(dir.path()).empty());

    auto writer = NewWriter(path, OptionsFor(way));
    fill(*writer);
    // The second way: after Abandon the object still exists but is spent. Appends and Close report
    // failure, AddStream gives -1, and none of these calls may bring a file back.
    writer->Abandon();
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
    EXPECT_FALSE(writer->AppendChunk(0, std::vector<uint8_t>(10), true).ok());
    EXPECT_EQ(writer->AddStream(VideoInfo(kDiv3)), -1);
    EXPECT_FALSE(writer->Close().ok());
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
  }
}

TEST_F(AviWriterTest, ReplacesAnExistingFileOnlyWhenClosed) {
  std::string path = dir.File("existing.avi");
  for (const WriteWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TemporaryKind kind(way);
    test::WriteFileBytes(path, {'o', 'l', 'd'});
    // The new file keeps the old one's permissions, whatever the umask gives.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto writer = NewWriter(path, OptionsFor(way));
    int audio = AddPcmStream(*writer);
    AppendAudio(*writer, audio, Tone(1000));
    EXPECT_EQ(test::ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
    Close(*writer);
    EXPECT_EQ(ProbeStreamCount(path), 1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>({"existing.avi"}));
    EXPECT_FALSE(writer->Close().ok());
  }
}

// Whatever has the output's name that is not a regular file is never put
// aside for the new file: a rename over /dev/null or a FIFO would be a
// disaster, a folder cannot be replaced.
TEST_F(AviWriterTest, RefusesTargetsThatAreNoRegularFile) {
  std::string fifo = dir.File("fifo");
  // No process reads from this FIFO. An ordinary blocking open for writing would wait for a
  // reader, so a writer that tried one would hang here and not fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  const std::string cases[] = {fifo, dir.File("folder"), "/dev/null"};
  for (const WriteWay& way : kWays) {
    for (const std::string& path : cases) {
      SCOPED_TRACE(std::string(way.name) + " " + path);
      auto writer = AviWriter::Create(path, OptionsFor(way));
      ASSERT_FALSE(writer.ok());
      EXPECT_NE(writer.message().find(path), std::string::npos) << writer.message();
    }
  }
  struct stat st;
  // Confirms that the device node itself is still there. This counts most when the tests run as
  // root, who would be able to replace it.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // The FIFO and the folder, with no temporary file beside them.
  EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);
}

// A file size limit stands in for a full disk. It runs in a child process, so
// the limit binds nothing else; the child's exit code says what went wrong.
TEST_F(AviWriterTest, FullDiskFailsAndLeavesNothing) {
  constexpr size_t kChunkBytes = 100000;
  constexpr int kChunks = 50;  // 5 MB against a limit of 1 MB
  std::string sourcePath = dir.File("source.bin");
  // Written by the parent before the fork, because the child's limit would not allow a file of 5
  // MB.
  test::WriteFileBytes(sourcePath, std::vector<uint8_t>(kChunkBytes * kChunks, 9));
  // The child's exit codes. A gtest failure in the child would stay in the child's copy of memory,
  // so it reports through these and the parent compares the code with kOk.
  enum Outcome {
    kOk,
    kNoWriter,
    kFailedNotSet,
    kLaterAppendWorked,
    kAppendDidNotFail,
    kCloseSucceeded,
    kMessageLacksPath,
    kLeftovers
  };
  struct Case {
    const char* name;
    bool spooled;  // bytes of our own, not pieces of another file
    bool inPlace;  // or spooled and referenced until Close
  };
  // Spooled bytes and every byte in place hit the limit while appending;
  // referenced ones only on Close.
  const Case cases[] = {{"spooled", true, false},
                        {"referenced", false, false},
                        {"in_place_bytes", true, true},
                        {"in_place_referenced", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    std::string path = out.File("full.avi");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only the soft limit is lowered. A write beyond it raises SIGXFSZ, which ends a process
      // that neither handles nor ignores it; the WIFEXITED check in the parent would catch that.
      rlimit limit{1 << 20, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
      AviWriterOptions options;
      options.inPlace = c.inPlace;
      auto writer = AviWriter::Create(path, options);
      // _exit is used throughout the child: it skips destructors, exit handlers and the flushing
      // of stdio buffers, all of which belong to the parent's copy.
      if (!writer.ok()) _exit(kNoWriter);
      int stream = (*writer)->AddStream(VideoInfo(kDiv3));
      auto source = RandomAccessFile::Open(sourcePath);
      bool appendFailed = false;
      for (int i = 0; i < kChunks && !appendFailed; ++i) {
        FileExtent piece{uint64_t(i) * kChunkBytes, kChunkBytes};
        Status s =
            c.spooled ? (*writer)->AppendChunk(stream, std::vector<uint8_t>(kChunkBytes, 1), true)
                      : (*writer)->AppendChunkFromFile(stream, *source, std::span(&piece, 1), true);
        // The first failure must stick: failed() is set, the message names the output file, and
        // even a single further byte is refused.
        if (!s.ok()) {
          appendFailed = true;
          if (!(*writer)->failed()) _exit(kFailedNotSet);
          if (s.message().find(path) == std::string::npos) _exit(kMessageLacksPath);
          if ((*writer)->AppendChunk(stream, std::vector<uint8_t>(1), true).ok()) {
            _exit(kLaterAppendWorked);
          }
        }
      }
      // An append has to fail in every case but the plain referenced one. The same code also
      // reports the opposite mistake, a referenced piece failing before Close.
      if (appendFailed != (c.spooled || c.inPlace)) _exit(kAppendDidNotFail);
      Status closed = (*writer)->Close();
      std::fprintf(stderr, "%s: %s\n", c.name, closed.message().c_str());
      // Close has to report the failure again, so a caller that ignored the append's status still
      // learns that there is no file.
      if (closed.ok()) _exit(kCloseSucceeded);
      if (closed.message().find(path) == std::string::npos) _exit(kMessageLacksPath);
      // The writer still exists at this point, so its destructor cannot have done the cleaning up:
      // the folder must be empty once Close has returned.
      if (!FolderEntries(out.path()).empty()) _exit(kLeftovers);
      _exit(kOk);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOk);
  }
}

// Pieces of another file copied in place: thousands of small ones (more than
// one gathered write holds), pieces straddling the copier's 8 MB windows, a
// source revisited after others pushed it out, and large pieces for the
// kernel's copy, all mixed with spooled chunks; every byte must arrive.
TEST_F(AviWriterTest, ReferencedPiecesArriveByteExact) {
  constexpr uint64_t kSourceBytes = 20u << 20;
  std::vector<uint8_t> bytes(kSourceBytes);
  uint32_t x = 12345;
  // A linear congruential generator with a fixed start, so each run has the same bytes. The top
  // byte is taken because the low bits of such a generator repeat after short periods.
  for (uint8_t& b : bytes) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
  std::string sourcePaths[] = {dir.File("a.bin"), dir.File("b.bin")};
  // Both files hold the same bytes, so the expected chunks can be cut from the one buffer
  // whichever file they come from.
  for (const std::string& p : sourcePaths) test::WriteFileBytes(p, bytes);
  std::vector<std::vector<uint8_t>> expected;
  std::string path = dir.File("pieces.avi");
  auto writer = NewWriter(path);
  int stream = writer->AddStream(VideoInfo(kDiv3));
  {
    std::shared_ptr<RandomAccessFile> sources[2];
    for (int i = 0; i < 2; ++i) {
      auto file = RandomAccessFile::Open(sourcePaths[i]);
      ASSERT_TRUE(file.ok()) << file.message();
      sources[i] = *file;
    }
    // Appends one piece by reference and notes the bytes it must turn into. The order of expected
    // has to match the order of appending, as the comparison goes by index.
    auto append = [&](int source, uint64_t offset, uint64_t size) {
      FileExtent piece{offset, size};
      ASSERT_TRUE(
          writer->AppendChunkFromFile(stream, sources[source], std::span(&piece, 1), true).ok());
      expected.emplace_back(bytes.begin() + long(offset), bytes.begin() + long(offset + size));
    };
    uint64_t at[2] = {0, 0};
    for (int i = 0; i < 3000; ++i) {  // small pieces, back and forth between the files
      // Changes files after every seven pieces: 0 to 6 come from the first, 7 to 13 from the
      // second, and so on.
      int source = (i / 7) % 2;
      // Sizes run from 1 to 3000 bytes, so none is empty.
      uint64_t size = 1 + (x = x * 1664525u + 1013904223u) % 3000;
      // The modulo keeps offset + size within the file. Each file gives about 1500 pieces of at
      // most 3000 bytes plus the gap of 8, some 4.5 MB, so the offsets do not wrap around.
      append(source, at[source] % (kSourceBytes - size), size);
      at[source] += size + 8;
    }
    // 100 bytes on either side of 8 MB; the next call has 5000 on either side of 16 MB.
    append(0, (8u << 20) - 100, 200);          // across a window boundary
    append(1, (16u << 20) - 5000, 10000);      // and another, in the other file
    append(0, 17, 1);                          // back to a window long gone
    append(1, 1u << 20, 3u << 20);             // the kernel's copy
    // Ends exactly on the last byte of the source, where an off-by-one would read past the end.
    append(0, kSourceBytes - 333, 333);        // the very end
    std::vector<uint8_t> spooled(5000, 0x5a);  // bytes of our own in between
    ASSERT_TRUE(writer->AppendChunk(stream, spooled, false).ok());
    expected.push_back(spooled);
    // Starts at byte 3 and ends at 4100, so neither end falls on a 4096-byte page boundary.
    append(1, 3, 4097);
  }
  Close(*writer);

  std::vector<ProbePacket> got = ProbePackets(path, 0);
  ASSERT_EQ(got.size(), expected.size());
  auto out = RandomAccessFile::Open(path);
  ASSERT_TRUE(out.ok()) << out.message();
  for (size_t i = 0; i < got.size(); ++i) {
    // Fatal, so a slip that shifts everything after it is reported once and not for thousands of
    // chunks.
    ASSERT_EQ(Bytes(**out, uint64_t(got[i].pos), uint64_t(got[i].size)), expected[i])
        << "chunk " << i;
  }
}

// The writer copies referenced bytes only on Close; a source that another
// program has shortened by then fails the file, naming the source, and leaves
// nothing behind.
TEST_F(AviWriterTest, ASourceShortenedBeforeCloseFailsTheFile) {
  std::string sourcePath = dir.File("source.bin");
  test::WriteFileBytes(sourcePath, std::vector<uint8_t>(4u << 20, 7));
  // The output has a folder of its own, so the folder can be expected to be empty although the
  // source stays.
  TempDir out;
  std::string path = out.File("short.avi");
  auto writer = NewWriter(path);
  int stream = writer->AddStream(VideoInfo(kDiv3));
  {
    auto source = RandomAccessFile::Open(sourcePath);
    ASSERT_TRUE(source.ok());
    for (uint64_t offset = 0; offset < (4u << 20); offset += 10000) {
      // 4194304 bytes make 419 pieces of 10000 and a last one of 4304.
      FileExtent piece{offset, std::min<uint64_t>(10000, (4u << 20) - offset)};
      ASSERT_TRUE(writer->AppendChunkFromFile(stream, *source, std::span(&piece, 1), true).ok());
    }
  }
  // Cuts the source to 1 MB: 104 pieces remain whole, the next one is cut in two and the rest are
  // gone. The appends above have already succeeded, so Close is the one to notice.
  ASSERT_EQ(::truncate(sourcePath.c_str(), 1 << 20), 0);
  Status closed = writer->Close();
  ASSERT_FALSE(closed.ok());
  EXPECT_NE(closed.message().find(sourcePath), std::string::npos) << closed.message();
  EXPECT_TRUE(FolderEntries(out.path()).empty());
}

// A small part size makes a small file OpenDML, so the parts and indexes can
// be checked quickly; ffmpeg reads such a file through its indx and ix##.
TEST_F(AviWriterTest, OpenDmlPartsFollowThePartSize) {
  constexpr int kSeconds = 10;
  constexpr uint64_t kPartBytes = 128 << 10;
  SourceMovie source = MakeDiv3("source.avi", kSeconds);
  std::vector<uint8_t> pcm = Tone(kPcmRate * kSeconds);
  std::string path = dir.File("odml.avi");
  // Sets partBytes alone through its place as the first member of the options; the other options
  // keep their defaults.
  auto writer = NewWriter(path, AviWriterOptions{kPartBytes});
  int video = AddDiv3Stream(*writer, source);
  int audio = AddPcmStream(*writer);
  AppendFrames(*writer, video, source);
  AppendAudio(*writer, audio, pcm);
  Close(*writer);

  std::vector<RiffChunk> top = test::ReadTopLevel(path);
  // The 441000 bytes of audio alone exceed three parts of 128 KB, and the video comes on top.
  ASSERT_GE(top.size(), 5u);
  uint64_t end = 0;
  for (size_t i = 0; i < top.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    EXPECT_EQ(top[i].id, fourcc::kRiff);
    EXPECT_EQ(top[i].type, i == 0 ? fourcc::kAvi : fourcc::kAvix);
    // A part may pass the limit by its last chunk plus headers and indexes: 131072 + 32768 + 4096
    // is 167936 bytes.
    EXPECT_LE(top[i].size, kPartBytes + kAudioChunkBytes + 4096);
    // Each part begins where the one before it ends, and the last ends with the file, so there is
    // no gap and no stray tail.
    EXPECT_EQ(top[i].offset, end);
    end = top[i].offset + 8 + top[i].size;
  }
  EXPECT_EQ(end, std::filesystem::file_size(path));

  ExpectSamePackets(source, path, 0);
  EXPECT_EQ(TotalSize(ProbePackets(path, 1)), int64_t(pcm.size()));
  EXPECT_EQ(DecodeErrors(path), "");

  std::vector<bool> keys;
  for (const ProbePacket& p : source.packets) keys.push_back(p.key);
  // A sample size of 0 makes the durations count frames. The audio stream below passes 2, which
  // makes them count samples, and all its chunks are expected to be key.
  ExpectOpenDmlIndexes(path, 0, keys, 0);
  ExpectOpenDmlIndexes(
      path, 1, std::vector<bool>((pcm.size() + kAudioChunkBytes - 1) / kAudioChunkBytes, true), 2);
  std::vector<RiffChunk> chunks = test::ReadMoviChunks(path);
  // dmlh and the stream header give the frames of the whole file, in contrast to avih, checked
  // further down.
  EXPECT_EQ(LoadLE32(&Header(path, fourcc::kDmlh)[0]), uint32_t(kSeconds * 25));
  EXPECT_EQ(StreamHeader(path, 0).length, uint32_t(kSeconds * 25));

  // idx1 and avih count the first part only.
  size_t firstPartFrames = 0;
  size_t firstPartChunks = 0;
  for (const RiffChunk& c : chunks) {
    // Chunks come in file order, so the first one beyond part 0 ends the count.
    if (c.offset > top[0].offset + top[0].size) break;
    if (c.id == MakeFourCC("00dc")) ++firstPartFrames;
    // Skips the ix## chunks, which lie in the movi list as well but are not listed in idx1.
    if (c.id == MakeFourCC("00dc") || c.id == MakeFourCC("01wb")) ++firstPartChunks;
  }
  EXPECT_EQ(test::ReadIdx1(path).size(), firstPartChunks);
  EXPECT_EQ(MainHeader(path).totalFrames, firstPartFrames);
  EXPECT_TRUE(MainHeader(path).flags & kAvifTrustCkType);
}

TEST_F(AviWriterTest, ProgressGoesUpInSteps) {
  constexpr size_t kChunkBytes = 100000;
  constexpr int kChunks = 200;  // 20 MB
  std::string sourcePath = dir.File("source.bin");
  test::WriteFileBytes(sourcePath, std::vector<uint8_t>(kChunkBytes * kChunks, 5));
  auto source = RandomAccessFile::Open(sourcePath);
  ASSERT_TRUE(source.ok());
  std::string path = dir.File("progress.avi");
  auto writer = NewWriter(path);
  int stream = writer->AddStream(VideoInfo(kDiv3));
  for (int i = 0; i < kChunks; ++i) {
    FileExtent piece{uint64_t(i) * kChunkBytes, kChunkBytes};
    ASSERT_TRUE(writer->AppendChunkFromFile(stream, *source, std::span(&piece, 1), true).ok());
  }
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  // Records every call, so the checks can look at the whole sequence afterwards.
  Status closed = writer->Close([&](uint64_t done, uint64_t total) {
    calls.push_back({done, total});
  });
  ASSERT_TRUE(closed.ok()) << closed.message();
  uint64_t size = std::filesystem::file_size(path);
  ASSERT_GE(calls.size(), 3u);
  // At most one call per full MB, plus the first and the last: about 20 MB allow 19 + 2 calls.
  EXPECT_LE(calls.size(), size / (1 << 20) + 2);
  EXPECT_EQ(calls.front().first, 0u);
  // The last call reports the full size, so a progress display ends at 100 percent.
  EXPECT_EQ(calls.back().first, size);
  for (size_t i = 0; i < calls.size(); ++i) {
    // The total is the final file size from the first call on, headers and indexes included.
    EXPECT_EQ(calls[i].second, size);
    if (i > 0) {
      // Strictly greater: repeating a value, for instance with an extra call at the end, is a
      // failure too.
      EXPECT_GT(calls[i].first, calls[i - 1].first);
    }
  }
}

// Appended in time order (before each frame the audio chunks that start
// earlier), a file written in place holds the chunks in the order a file laid
// out on Close has them, with the same headers and indexes, in one RIFF part
// or, past the part size, in OpenDML parts.
TEST_F(AviWriterTest, InPlaceFilesMatchFilesLaidOutOnClose) {
  constexpr int kSeconds = 10;
  SourceMovie source = MakeDiv3("source.avi", kSeconds);
  std::vector<uint8_t> pcm = Tone(kPcmRate * kSeconds);
  auto appendInTimeOrder = [&](AviWriter& writer) {
    int video = AddDiv3Stream(writer, source);
    int audio = AddPcmStream(writer);
    size_t at = 0;  // audio bytes appended
    // One round more than there are frames, so audio that starts during the last frame is still
    // appended.
    for (size_t i = 0; i <= source.packets.size(); ++i) {
      // Compares the audio chunk's start with the frame's time, at / 2 / 22050 against i / 25,
      // multiplied out to stay in whole numbers. At i = 0 nothing is earlier, so frame 0 goes
      // first. The second chunk starts at sample 16384: 409600 is less than i * 22050 from i = 19
      // on, so it goes before frame 19.
      while (at < pcm.size() && (at / 2) * 25 < i * kPcmRate) {
        size_t n = std::min(kAudioChunkBytes, pcm.size() - at);
        ASSERT_TRUE(writer.AppendChunk(audio, std::span(pcm.data() + at, n), true).ok());
        at += n;
      }
      if (i == source.packets.size()) break;
      const ProbePacket& p = source.packets[i];
      ASSERT_TRUE(
          writer.AppendChunk(video, Bytes(*source.file, uint64_t(p.pos), uint64_t(p.size)), p.key)
              .ok());
    }
  };
  // Lists data chunks by id and size, without positions or ix## chunks, so the two files can be
  // compared even if their headers and indexes take up different space.
  auto dataChunks = [](const std::string& path) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const RiffChunk& c : test::ReadMoviChunks(path)) {
      if (c.id == MakeFourCC("00dc") || c.id == MakeFourCC("01wb")) out.push_back({c.id, c.size});
    }
    return out;
  };
  struct Case {
    const char* name;
    uint64_t partBytes;
  };
  const Case cases[] = {{"avi_1_0", uint64_t(1) << 30}, {"open_dml", 128 << 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string laidOut = dir.File(std::string(c.name) + "_laid_out.avi");
    std::string inPlace = dir.File(std::string(c.name) + "_in_place.avi");
    for (const std::string& path : {laidOut, inPlace}) {
      AviWriterOptions options;
      options.partBytes = c.partBytes;
      // The braces in the loop copy the two strings, so this compares the text of the paths and
      // not their addresses.
      options.inPlace = path == inPlace;
      auto writer = NewWriter(path, options);
      appendInTimeOrder(*writer);
      Close(*writer);
    }
    ExpectSamePackets(source, inPlace, 0);
    EXPECT_EQ(TotalSize(ProbePackets(inPlace, 1)), int64_t(pcm.size()));
    EXPECT_EQ(DecodeErrors(inPlace), "");
    EXPECT_EQ(dataChunks(inPlace), dataChunks(laidOut));
    for (size_t stream = 0; stream < 2; ++stream) {
      EXPECT_EQ(Header(inPlace, fourcc::kStrh, stream), Header(laidOut, fourcc::kStrh, stream));
      EXPECT_EQ(Header(inPlace, fourcc::kStrf, stream), Header(laidOut, fourcc::kStrf, stream));
    }
    // totalFrames is compared only in the one-part case below. It counts the first part, and the
    // two ways of writing may end that part at different chunks.
    AviMainHeader want = MainHeader(laidOut);
    AviMainHeader got = MainHeader(inPlace);
    EXPECT_EQ(got.maxBytesPerSec, want.maxBytesPerSec);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.suggestedBufferSize, want.suggestedBufferSize);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.microSecPerFrame, want.microSecPerFrame);

    std::vector<RiffChunk> top = test::ReadTopLevel(inPlace);
    uint64_t end = 0;
    for (size_t i = 0; i < top.size(); ++i) {
      EXPECT_EQ(top[i].type, i == 0 ? fourcc::kAvi : fourcc::kAvix);
      // Allows 16 KB for headers and indexes, more than the 4 KB granted to a file laid out on
      // Close.
      EXPECT_LE(top[i].size, c.partBytes + kAudioChunkBytes + (16 << 10));
      EXPECT_EQ(top[i].offset, end);
      end = top[i].offset + 8 + top[i].size;
    }
    EXPECT_EQ(end, std::filesystem::file_size(inPlace));
    if (c.partBytes >= (uint64_t(1) << 30)) {
      EXPECT_EQ(top.size(), 1u);
      EXPECT_EQ(got.totalFrames, want.totalFrames);
      std::vector<test::Idx1Entry> a = test::ReadIdx1(inPlace), b = test::ReadIdx1(laidOut);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].flags, b[i].flags);
        // The offsets are relative to the movi list, so they agree even if the headers before it
        // differ in length.
        EXPECT_EQ(a[i].offset, b[i].offset) << "entry " << i;
        EXPECT_EQ(a[i].size, b[i].size);
      }
      // A file that stays in one part has no super index, even though it was begun before its
      // final size was known.
      EXPECT_TRUE(Header(inPlace, fourcc::kIndx).empty());
    } else {
      EXPECT_GE(top.size(), 5u);
      std::vector<bool> keys;
      for (const ProbePacket& p : source.packets) keys.push_back(p.key);
      ExpectOpenDmlIndexes(inPlace, 0, keys, 0);
      ExpectOpenDmlIndexes(
          inPlace, 1,
          std::vector<bool>((pcm.size() + kAudioChunkBytes - 1) / kAudioChunkBytes, true), 2);
      EXPECT_EQ(LoadLE32(&Header(inPlace, fourcc::kDmlh)[0]), uint32_t(kSeconds * 25));
      size_t firstPartFrames = 0;
      for (const test::Idx1Entry& e : test::ReadIdx1(inPlace)) {
        if (e.id == MakeFourCC("00dc")) ++firstPartFrames;
      }
      // Checked against the file's own idx1, which covers the first part as well.
      EXPECT_EQ(got.totalFrames, firstPartFrames);
    }
  }
}

TEST_F(AviWriterTest, InPlaceStreamsAreFixedByTheFirstChunk) {
  // Entry 2 is the in-place way with an unnamed temporary file.
  auto writer = NewWriter(dir.File("fixed.avi"), OptionsFor(kWays[2]));
  int video = writer->AddStream(VideoInfo(kDiv3));
  ASSERT_TRUE(writer->SetFormat(video, BitmapFormat(16, 16, 24, kDiv3)).ok());
  ASSERT_TRUE(writer->AppendChunk(video, std::vector<uint8_t>(10, 1), true).ok());
  // With the first chunk in the file, the place of the headers before it is settled, and another
  // stream would need more room there.
  EXPECT_EQ(writer->AddStream(PcmInfo()), -1);
  // 60 bytes do not fit where the bitmap header of 40 was written. A format of the same length can
  // still replace the old one, as the next call shows.
  EXPECT_FALSE(writer->SetFormat(video, std::vector<uint8_t>(60)).ok());
  EXPECT_TRUE(writer->SetFormat(video, BitmapFormat(32, 32, 24, kDiv3)).ok()) << "same size";
  Close(*writer);
  EXPECT_EQ(ProbePackets(dir.File("fixed.avi"), 0).size(), 1u);
  // The main header takes its width from the format set last, so it is filled in after the appends
  // and not when the first chunk arrives.
  EXPECT_EQ(MainHeader(dir.File("fixed.avi")).width, 32u);
}

// A writer killed in the middle of its work (appending in place, or laying
// out the file on Close) by each signal that ends a program leaves no
// temporary file, and the old file as it was. A named temporary file cannot
// be removed by a process killed outright, so SIGKILL is for unnamed ones.
TEST_F(AviWriterTest, KilledWritersLeaveOnlyTheOldFile) {
  SourceMovie source = MakeDiv3("source.avi", 2);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  for (const WriteWay& way : kWays) {
    for (int signal : signals) {
      if (signal == SIGKILL && !way.unnamed) continue;
      SCOPED_TRACE(std::string(way.name) + " " + strsignal(signal));
      // A new folder each time, so leftovers of one round cannot be taken for those of the next.
      TempDir out;
      std::string path = out.File("movie.avi");
      test::WriteFileBytes(path, {'o', 'l', 'd'});
      // The pipe tells the parent when the child is in the middle of its work, which avoids
      // guessing with a sleep.
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto tellAndWait = [&] {
          if (write(ready[1], "x", 1) != 1) _exit(2);
          // pause returns after a signal handler has run, hence the loop: the child leaves it only
          // by being ended.
          for (;;) pause();
        };
        // Set directly, without TemporaryKind: the switch is changed in the child's copy of memory
        // and ends with it.
        SetUnnamedTemporaryFiles(way.unnamed);
        auto writer = AviWriter::Create(path, OptionsFor(way));
        if (!writer.ok()) _exit(3);
        int stream = AddDiv3Stream(**writer, source);
        for (size_t i = 0; i < source.packets.size(); ++i) {
          const ProbePacket& p = source.packets[i];
          FileExtent piece{uint64_t(p.pos), uint64_t(p.size)};
          if (!(*writer)->AppendChunkFromFile(stream, source.file, std::span(&piece, 1), p.key))
            _exit(4);
          // In place, the child stops after 26 of the 50 packets. Otherwise all are appended and
          // it stops at the first progress call from Close.
          if (way.inPlace && i == 25) tellAndWait();
        }
        (void)(*writer)->Close([&](uint64_t, uint64_t) { tellAndWait(); });
        // Reached only if Close returns without having reported progress; the parent then finds no
        // byte in the pipe.
        _exit(5);
      }
      // With the parent's write end closed, a child that exits early makes the read return 0
      // instead of blocking forever.
      close(ready[1]);
      char byte = 0;
      ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not get to the middle of its write";
      close(ready[0]);
      kill(child, signal);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // The child must die of the signal itself. One that cleaned up and then exited normally
      // would fail here, as whoever started it could not tell that it was interrupted.
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(FolderEntries(out.path()), std::vector<std::string>{"movie.avi"});
      EXPECT_EQ(test::ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
    }
  }
}

// Where there is no unnamed file, a kill -9 leaves the hidden file behind,
// named with its writer's process id. The next write of that output removes
// it once it is older than the run and its writer is gone; files of a writer
// still alive, of other outputs and of this run stay.
TEST_F(AviWriterTest, LeftoversOfAKilledWriterGoWithTheNextWriteOfTheirOutput) {
  TempDir out;
  std::string path = out.File("movie.avi");
  test::WriteFileBytes(path, {'o', 'l', 'd'});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetUnnamedTemporaryFiles(false);
    auto file = TemporaryFile::Create(path);
    if (!file.ok()) _exit(3);
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> entries = FolderEntries(out.path());
  ASSERT_EQ(entries.size(), 2u);
  std::string leftover = entries[0] == "movie.avi" ? entries[1] : entries[0];
  EXPECT_EQ(leftover.rfind(".movie.avi.zembrel-" + std::to_string(child) + "-", 0), 0u) << leftover;
  // Of an earlier run; a writer still at work (our parent) and another output.
  timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, out.File(leftover).c_str(), hourAgo, 0), 0);
  std::string working = ".movie.avi.zembrel-" + std::to_string(getppid()) + "-abcdef";
  std::string other = ".other.avi.zembrel-" + std::to_string(child) + "-abcdef";
  for (const std::string& name : {working, other}) {
    test::WriteFileBytes(out.File(name), {'x'});
    ASSERT_EQ(utimensat(AT_FDCWD, out.File(name).c_str(), hourAgo, 0), 0);
  }
  ASSERT_TRUE(WriteFileReplacing(path, "new").ok());
  std::vector<std::string> left = FolderEntries(out.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{working, other, "movie.avi"}));
  EXPECT_EQ(test::ReadFileBytes(path), std::vector<uint8_t>({'n', 'e', 'w'}));
}

// Two writers of one file, each with a temporary file of its own: whichever
// closes last wins with its whole file, both report success, nothing else is
// left. First one after the other, then at once on two threads.
TEST_F(AviWriterTest, ConcurrentWritersOfOneFileLastOneWins) {
  SourceMovie source = MakeDiv3("source.avi", 2);
  std::string path = dir.File("shared.avi");
  // Gives back a writer that holds its frames but is not closed, so two of them can be open on the
  // same path at once.
  auto start = [&](const WriteWay& way, size_t frames) {
    auto writer = NewWriter(path, OptionsFor(way));
    int stream = AddDiv3Stream(*writer, source);
    for (size_t i = 0; i < frames; ++i) {
      const ProbePacket& p = source.packets[i];
      EXPECT_TRUE(
          writer->AppendChunk(stream, Bytes(*source.file, uint64_t(p.pos), uint64_t(p.size)), p.key)
              .ok());
    }
    return writer;
  };
  for (const WriteWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TemporaryKind kind(way);
    auto first = start(way, 10);
    auto second = start(way, 20);
    Close(*first);
    EXPECT_EQ(ProbePackets(path, 0).size(), 10u);
    Close(*second);
    EXPECT_EQ(ProbePackets(path, 0).size(), 20u);
    EXPECT_EQ(DecodeErrors(path), "");

    // One element for each thread, created before the threads start, so they write to separate
    // objects and the vector does not grow meanwhile.
    std::vector<Status> closed(2);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t) {
      // t is copied because the loop changes it while the thread runs; the rest is captured by
      // reference and outlives the join.
      threads.emplace_back([&, t] {
        // Frame counts unlike the 10 and 20 used before, so a file left over from the first half
        // cannot pass for a result of this one.
        auto writer = start(way, t == 0 ? 30 : 40);
        closed[t] = writer->Close();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Status& s : closed) EXPECT_TRUE(s.ok()) << s.message();
    size_t frames = ProbePackets(path, 0).size();
    // Either thread may close last, but a mixture of the two files would show another count or
    // decoding errors.
    EXPECT_TRUE(frames == 30 || frames == 40) << frames;
    EXPECT_EQ(DecodeErrors(path), "");
    std::vector<std::string> entries = FolderEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, std::vector<std::string>({"shared.avi", "source.avi"}));
  }
}

// Past 1 GiB the file is OpenDML: 1080p frames of raw video, each stamped with
// its number, so a wrong offset in any index shows.
TEST_F(AviWriterTest, SlowOpenDmlPastOneGibibyte) {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  // A frame is 1920 * 1080 * 3 = 6220800 bytes, so 180 of them make 1119744000, just above the
  // 1073741824 bytes of 1 GiB.
  constexpr int kFrames = 180;
  std::string path = dir.File("big.avi");
  auto writer = AviWriter::Create(path);  // with the default sync, to measure it
  ASSERT_TRUE(writer.ok()) << writer.message();
  int video = (*writer)->AddStream(VideoInfo(0));
  ASSERT_TRUE((*writer)->SetFormat(video, BitmapFormat(kWidth, kHeight, 24, kBiRgb)).ok());
  int audio = AddPcmStream(**writer);
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i / 4096);
  for (int i = 0; i < kFrames; ++i) {
    // The stamp overwrites the first four bytes of the one buffer used for all frames, so the
    // writer must have taken a frame's bytes before the next round.
    StoreLE32(frame.data(), uint32_t(i));
    ASSERT_TRUE((*writer)->AppendChunk(video, frame, true).ok());
  }
  std::vector<uint8_t> pcm = Tone(kPcmRate * kFrames / 25);
  AppendAudio(**writer, audio, pcm);
  // Measures Close alone. The time is printed for information and not checked.
  auto start = std::chrono::steady_clock::now();
  Close(**writer);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  uint64_t size = std::filesystem::file_size(path);
  std::printf("Close wrote %.0f MB in %.2f s\n", double(size) / 1e6, took.count());

  std::vector<RiffChunk> top = test::ReadTopLevel(path);
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top[0].type, fourcc::kAvi);
  for (size_t i = 1; i < top.size(); ++i) EXPECT_EQ(top[i].type, fourcc::kAvix);
  // The first part may pass 1 GiB by one frame, plus 1 MB for audio, headers and indexes.
  EXPECT_LE(top[0].size, (1u << 30) + frame.size() + (1u << 20));

  std::vector<ProbePacket> packets = ProbePackets(path, 0);
  ASSERT_EQ(packets.size(), size_t(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    // Reads the stamp at the position ffprobe reports, so a packet found through a wrong offset
    // shows another number or picture bytes.
    std::vector<uint8_t> stamp = ReadFileRange(path, uint64_t(packets[size_t(i)].pos), 4);
    ASSERT_EQ(stamp.size(), 4u);
    EXPECT_EQ(LoadLE32(stamp.data()), uint32_t(i)) << "frame " << i;
  }
  EXPECT_EQ(TotalSize(ProbePackets(path, 1)), int64_t(pcm.size()));
  test::CommandResult decoded =
      test::Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -t 2 -f null -");
  EXPECT_EQ(decoded.exitCode, 0);
  EXPECT_EQ(decoded.output, "");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zembrel
