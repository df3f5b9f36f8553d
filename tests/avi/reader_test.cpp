/*
 * Opens AVI files through AviReader::Open and compares the chunks, key flags, header fields and
 * sample bytes it reports with an independent source: ffprobe, an undamaged copy of the same file,
 * or the fixture a file was built from. Inputs are clips made by ffmpeg and kept for the whole
 * run, or small files assembled in memory, patched and written to a temporary directory. ChunksOf
 * turns a stream's index into comparable values, the Expect helpers set these against the expected
 * list, and ExpectSamplesReadBack checks ReadSamples against the raw file. A reader has to be
 * checked for null before use, and its temporary directory has to outlive it.
 */
#include "avi/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>

#include "avi/byte_io.h"
#include "avi/fourcc.h"
#include "avi/keyframe_probe.h"
#include "avi/reader_timing.h"
#include "support/avi_fixture_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::AviFixture;
using test::BuildAvi;
using test::BuiltAvi;
using test::FixtureChunk;
using test::FixtureIndex;
using test::FixtureStream;
using test::Pattern;

// A failed open is recorded with its message but does not stop the test: the caller gets null and
// has to assert on it before the first dereference. Tests that expect an error call
// AviReader::Open themselves, since this helper would count that error as a failure.
std::shared_ptr<AviReader> OpenOrFail(const std::string& path) {
  Result<std::shared_ptr<AviReader>> reader = AviReader::Open(path);
  EXPECT_TRUE(reader.ok()) << reader.message();
  return reader.ok() ? *reader : nullptr;
}

// Each line ends in a newline, so a search for text without a newline cannot match across the end
// of one warning and the start of the next.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A substring match over all warnings: it does not tell which warning matched or how often, so a
// test that cares about the stream has to put "stream 0: " into the text.
bool AnyWarningHas(const AviReader& reader, const std::string& text) {
  return Joined(reader.warnings()).find(text) != std::string::npos;
}

// A copy of one index entry. The defaulted comparison covers offset, size and key together, so
// comparing two vectors of these checks order, position and key flags in one go.
struct Chunk {
  uint64_t offset;
  uint32_t size;
  bool key;
  bool operator==(const Chunk&) const = default;
};

// gtest finds this by argument lookup and uses it when a comparison fails, so a mismatch reads as
// "{2048, 30, key}" rather than as raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Chunk& c) {
  return os << "{" << c.offset << ", " << c.size << ", " << (c.key ? "key" : "delta") << "}";
}

// Keeps index order and includes chunks of size 0, which stand for dropped frames in video. The
// entries are copied, so the result stays usable after the reader is gone.
std::vector<Chunk> ChunksOf(const AviReader& reader, size_t stream) {
  std::vector<Chunk> out;
  const AviStreamIndex& index = reader.Stream(stream).index;
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    out.push_back({index.Chunk(i).offset, index.Chunk(i).size, index.Chunk(i).key});
  }
  return out;
}

// ffprobe leaves out empty chunks (dropped frames); everything else matches
// packet for packet: payload offset, size and key flag.
void ExpectMatchesProbe(const AviReader& reader, const std::string& probed) {
  // A failing ASSERT leaves this helper, not the test that called it, so the caller's next checks
  // still run. The stream counts come first because the loop asks the probe for each of our stream
  // numbers.
  ASSERT_EQ(int(reader.StreamCount()), test::ProbeStreamCount(probed));
  for (size_t s = 0; s < reader.StreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    std::vector<Chunk> ours;
    for (const Chunk& c : ChunksOf(reader, s)) {
      // Leaving out empty chunks makes position i mean the same packet in both lists. With chunks
      // of 30, 0 and 12 bytes, our third chunk is compared with the probe's second packet.
      if (c.size > 0) ours.push_back(c);
    }
    std::vector<test::ProbePacket> packets = test::ProbePackets(probed, int(s));
    // The loop below indexes both lists with the same i, so unequal lengths have to end the check
    // here.
    ASSERT_EQ(ours.size(), packets.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE("packet " + std::to_string(i));
      EXPECT_EQ(int64_t(ours[i].size), packets[i].size);
      EXPECT_EQ(ours[i].key, packets[i].key);
      // A negative position means the probe gave none for this packet; size and key flag are still
      // compared.
      if (packets[i].pos >= 0) {
        EXPECT_EQ(int64_t(ours[i].offset), packets[i].pos);
      }
    }
  }
}

// The bytes of a stream end to end, taken from the file at the index's offsets.
std::vector<uint8_t> StreamBytes(const AviReader& reader, size_t stream,
                                 const std::vector<uint8_t>& file) {
  // Index offsets point at payloads, so the joined bytes hold no chunk headers and no padding.
  // Every chunk has to lie inside the file: an entry past the end would make the iterators run off
  // the vector, so this is for readers whose entries are known to be in range.
  std::vector<uint8_t> out;
  for (const Chunk& c : ChunksOf(reader, stream)) {
    out.insert(out.end(), file.begin() + int64_t(c.offset),
               file.begin() + int64_t(c.offset + c.size));
  }
  return out;
}

// Every sample read through ReadSamples equals the file's bytes.
void ExpectSamplesReadBack(const AviReader& reader) {
  // The file is read again by its path, so the temporary directory that holds it must still exist
  // when this is called.
  std::vector<uint8_t> file = test::ReadFileBytes(reader.path());
  for (size_t s = 0; s < reader.StreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    const AviStreamIndex& index = reader.Stream(s).index;
    std::vector<uint8_t> expected = StreamBytes(reader, s, file);
    std::vector<uint8_t> got;
    // Odd request sizes make audio reads straddle chunk boundaries.
    int64_t step = index.SampleSize() ? 777 : 1;
    // The loop advances by the samples delivered, not by the number asked for, because a read may
    // return fewer: video gives one chunk per call and the last audio read is cut at the end of
    // the stream. A request of 777 samples of 2 bytes is 1554 bytes, which need not end where a
    // chunk does.
    for (int64_t at = 0; at < index.SampleCount();) {
      int64_t bytes = 0, samples = 0;
      // The null buffer asks for the size alone. The second call then gets a buffer of exactly
      // that size, which also checks that the announced size is enough for the read.
      ASSERT_TRUE(reader.ReadSamples(s, at, step, nullptr, 0, &bytes, &samples));
      std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
      Status read = reader.ReadSamples(s, at, step, buffer.data(), buffer.size(), &bytes, &samples);
      ASSERT_TRUE(read) << read.message();
      // Success with no samples would leave `at` where it is and the loop would not end, so it has
      // to stop the test.
      ASSERT_GT(samples, 0);
      got.insert(got.end(), buffer.begin(), buffer.begin() + bytes);
      at += samples;
    }
    // Bytes at the end of an audio stream that do not fill a sample cannot be read as samples. 13
    // bytes of 2-byte samples give 6 samples, so the expected bytes are cut to 12 before the
    // comparison. Without a sample size every byte counts.
    size_t whole =
        index.SampleSize() ? size_t(index.SampleCount()) * index.SampleSize() : expected.size();
    expected.resize(whole);
    EXPECT_TRUE(got == expected);
  }
}

// Returns null when there is no such stream, as for the clips without audio. The pointer refers to
// the reader's own data, so the reader has to be kept alive while it is used.
const AviStreamData* FirstOfType(const AviReader& reader, uint32_t type) {
  for (size_t s = 0; s < reader.StreamCount(); ++s) {
    if (reader.Stream(s).info.fccType == type) return &reader.Stream(s);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Files written by ffmpeg: what we read equals what ffprobe reads.

struct FfmpegCase {
  // Serves as the file's stem, the key for FfmpegFiles::Path and the gtest parameter name, so it
  // has to be unique in the table and made of letters and digits.
  const char* name;
  std::string args;         // everything but the output file
  const char* compression;  // as text; "" for uncompressed
  // Scale over rate is the time of one frame: 1 over 25 is 0.04 s, and 1001 over 30000 is the NTSC
  // frame time of about 0.0334 s.
  uint32_t scale;
  uint32_t rate;
  uint16_t bitCount;
  int audioTag;  // -1: no audio
  // Bytes per audio sample, 2 for 16-bit mono PCM. 0 means that the stream counts one sample per
  // chunk, as the MP3 case does.
  uint32_t audioSampleSize;
};

// The trailing space matters because further arguments are appended directly. This string also has
// to stay above kWithSine and the case table: both are built from it during static initialisation,
// which runs in order of definition within a file.
const std::string kVideo25 = "-f lavfi -i testsrc=size=64x48:rate=25 ";
const std::string kWithSine = kVideo25 + "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 ";

// The clips with predicted frames are longer than their key frame interval, 50 frames with -g 12
// or 30 with -g 10, so they hold both key and delta frames. HeaderFields relies on that when it
// tells intra-only video by its key count, and the key flag tests need more than one key frame.
const FfmpegCase kFfmpegCases[] = {
    {"Div3Pcm", kWithSine + "-c:v msmpeg4 -vtag DIV3 -g 12 -c:a pcm_s16le", "DIV3", 1, 25, 24, 1,
     2},
    {"XvidMp3", kWithSine + "-c:v mpeg4 -vtag XVID -g 12 -bf 2 -c:a libmp3lame -b:a 64k", "XVID", 1,
     25, 24, 0x55, 0},
    {"Mp42", kVideo25 + "-t 2 -c:v msmpeg4v2 -g 12", "MP42", 1, 25, 24, -1, 0},
    {"Ntsc", "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 1 -c:v mpeg4 -vtag DX50 -g 10",
     "DX50", 1001, 30000, 24, -1, 0},
    {"Rgb24", kVideo25 + "-t 0.4 -c:v rawvideo -pix_fmt bgr24", "", 1, 25, 24, -1, 0},
    {"Rgb555", kVideo25 + "-t 0.4 -c:v rawvideo -pix_fmt rgb555le", "", 1, 25, 16, -1, 0},
    {"Mjpeg", kVideo25 + "-t 2 -c:v mjpeg", "MJPG", 1, 25, 24, -1, 0},
    {"Ffv1", kVideo25 + "-t 2 -c:v ffv1 -g 12", "FFV1", 1, 25, 24, -1, 0},
};

// The ffmpeg files are made once for all the tests that read them.
class FfmpegFiles {
 public:
  // The one instance is made at the first call and lives until the program ends, and the clips
  // with it. The name has to be one from kFfmpegCases, because the case found supplies the ffmpeg
  // arguments. The reference returned stays valid while later clips are added, since inserting
  // into a std::map does not move its elements.
  static const std::string& Path(const std::string& name) {
    static FfmpegFiles files;
    auto it = files.paths_.find(name);
    if (it != files.paths_.end()) return it->second;
    std::string path = files.dir_.File(name + ".avi");
    auto c = std::find_if(std::begin(kFfmpegCases), std::end(kFfmpegCases),
                          [&](const FfmpegCase& c) { return name == c.name; });
    EXPECT_NE(c, std::end(kFfmpegCases)) << name;
    test::Ffmpeg(c->args + " " + test::Quote(path));
    // The path enters the map after ffmpeg has run, so a later call that finds the name does not
    // run it a second time.
    return files.paths_[name] = path;
  }

 private:
  test::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

// Without this gtest would show a parameter in its output as the bytes of the struct.
void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.name; }

class AviReaderFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

// These files are intact and have an ordinary idx1, so the index has to be taken as it is: no
// rebuild, no OpenDML and not a single warning. A check added to the reader that is too strict for
// ffmpeg's output shows up here first.
TEST_P(AviReaderFfmpeg, MatchesFfprobe) {
  const FfmpegCase& c = GetParam();
  const std::string& path = FfmpegFiles::Path(c.name);
  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->indexRebuilt());
  EXPECT_FALSE(reader->isOpenDml());
  EXPECT_TRUE(reader->warnings().empty()) << Joined(reader->warnings());
  ExpectMatchesProbe(*reader, path);
  ExpectSamplesReadBack(*reader);
}

// Checks the stream header, the parsed format and the file summary against the values the command
// line implies. The header's length is compared with the number of samples in the index, so the
// two have to agree without any repair.
TEST_P(AviReaderFfmpeg, HeaderFields) {
  const FfmpegCase& c = GetParam();
  const std::string& path = FfmpegFiles::Path(c.name);
  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  const AviStreamData* video = FirstOfType(*reader, fourcc::kVids);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->info.scale, c.scale);
  EXPECT_EQ(video->info.rate, c.rate);
  EXPECT_EQ(video->info.sampleSize, 0u);
  EXPECT_EQ(int64_t(video->info.length), video->index.SampleCount());
  Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(video->format);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(FourCCToText(bitmap->compression), c.compression);
  EXPECT_EQ(bitmap->bitCount, c.bitCount);
  // The probe's field is text, so our width is turned into text rather than the field being
  // parsed.
  EXPECT_EQ(std::to_string(bitmap->width), test::ProbeStreamField(path, 0, "width"));

  const AviFileInfo& info = reader->fileInfo();
  EXPECT_EQ(info.fileType, "AVI");
  EXPECT_EQ(info.streams, reader->StreamCount());
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(info.rate, 1000000u);
  // With the rate at 1000000 the scale is the frame time in microseconds: 40000 at 25 frames a
  // second. For 30000/1001 it is 33366.67, which no integer field can hold, hence the tolerance of
  // 1.
  EXPECT_NEAR(double(info.scale), 1e6 * c.scale / c.rate, 1.0);
  EXPECT_EQ(int64_t(info.length), video->index.SampleCount());
  EXPECT_EQ(info.flags & kAvifHasIndex, kAvifHasIndex);

  bool intra = KeyFrameRuleFor(bitmap->compression) == KeyFrameRule::kAllKey;
  // Checks both directions: intra-only video has nothing but key frames, and any other codec here
  // has at least one frame that is not a key frame.
  EXPECT_EQ(video->index.KeyCount() == video->index.SampleCount(), intra);

  const AviStreamData* audio = FirstOfType(*reader, fourcc::kAuds);
  // An audio stream that is missing and one that should not be there both fail. After this a null
  // pointer means that the case has no audio.
  ASSERT_EQ(audio != nullptr, c.audioTag >= 0);
  if (!audio) return;
  EXPECT_EQ(audio->info.sampleSize, c.audioSampleSize);
  Result<WaveFormat> wave = ParseWaveFormat(audio->format);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->formatTag, c.audioTag);
  EXPECT_EQ(wave->samplesPerSec, 22050u);
  // Holds for MP3 and PCM alike: every audio chunk is a point where reading can start.
  EXPECT_EQ(audio->index.KeyCount(), int64_t(audio->index.ChunkCount()));
  if (c.audioSampleSize > 0) {
    // The count is in samples whatever the chunk sizes are, whereas the MP3 stream below counts
    // its chunks.
    EXPECT_EQ(audio->index.SampleCount(), 44100);  // 2 s at 22050 Hz
  } else {
    EXPECT_EQ(audio->index.SampleCount(), int64_t(audio->index.ChunkCount()));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AviReaderFfmpeg, ::testing::ValuesIn(kFfmpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Damaged or missing idx1: the index is rebuilt from the movi chunks, with the
// key flags the encoder gave, read back from each frame's picture header.

enum class Damage {
  // Only the FourCC changes. The chunk keeps its size and place, so the RIFF structure still adds
  // up and the index is simply not there.
  kIdx1ToJunk,
  // The file ends where idx1 began, while the size in the RIFF header still counts the part that
  // was removed.
  kCutAtIdx1,
  // Every offset is 2 too high, so no entry points at a chunk header.
  kIdx1EntriesShifted,
  kIdx1EntryMoved,
  kIdsDamaged,
  kEntriesLeftOut,
  kIdx1CutShort,
  // The one kind that has to leave the index in use. AviReaderKeyFlagsCleared applies it; the
  // rebuild cases do not.
  kKeyFlagsCleared,
};

// Drops every `n`-th entry of the idx1 at `idx1` (or all from `from` on with
// n = 0), moving the rest up and cutting the file after the index.
void DropIdx1Entries(std::vector<uint8_t>& bytes, size_t idx1, size_t n, size_t from = 0) {
  // An idx1 entry takes 16 bytes: chunk id, then flags at 4, offset at 8 and size at 12. The 8
  // bytes before the first entry are the index's own FourCC and size.
  size_t entries = LoadLE32(&bytes[idx1 + 4]) / 16;
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < entries; ++i) {
    // With n = 7 entries 6, 13, 20 and so on go, the last of each group of seven. With n = 0
    // everything from `from` on goes: of 90 entries and `from` 60, the first 60 stay.
    bool drop = n > 0 ? i % n == n - 1 : i >= from;
    if (drop) continue;
    const uint8_t* e = &bytes[idx1 + 8 + 16 * i];
    kept.insert(kept.end(), e, e + 16);
  }
  bytes.resize(idx1 + 8);
  bytes.insert(bytes.end(), kept.begin(), kept.end());
  // Both sizes are brought in line with the shorter file, so what is wrong is the missing entries
  // and not a header that contradicts the file's length.
  StoreLE32(&bytes[idx1 + 4], uint32_t(kept.size()));
  StoreLE32(&bytes[4], uint32_t(bytes.size() - 8));
}

// Several cases use the same clip, so the test name cannot come from the file name and has a field
// of its own.
struct RebuildCase {
  const char* file;
  Damage damage;
  const char* name;
};

std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, Damage damage) {
  // The search starts at half the file because idx1 follows the movi data; this keeps a chance
  // match in the headers or early payload from being taken for the index.
  int64_t idx1 = test::FindFourCC(bytes, "idx1", bytes.size() / 2);
  EXPECT_GT(idx1, 0);
  if (idx1 <= 0) return bytes;
  size_t entries = LoadLE32(&bytes[size_t(idx1) + 4]) / 16;
  // Points into `bytes`. The cases that shorten or refill the vector may move or drop its storage,
  // so they work from the position idx1 and do not touch this pointer afterwards.
  uint8_t* first = &bytes[size_t(idx1) + 8];
  switch (damage) {
    case Damage::kIdx1ToJunk:
      test::PutFourCC(bytes, size_t(idx1), "JUNK");
      break;
    case Damage::kCutAtIdx1:
      bytes.resize(size_t(idx1));
      break;
    case Damage::kIdx1EntriesShifted:
      for (size_t i = 0; i < entries; ++i) {
        StoreLE32(first + 16 * i + 8, LoadLE32(first + 16 * i + 8) + 2);
      }
      break;
    case Damage::kIdx1EntryMoved:
      // One entry in the middle points 2 bytes into its chunk.
      StoreLE32(first + 16 * (entries / 2) + 8, LoadLE32(first + 16 * (entries / 2) + 8) + 2);
      break;
    case Damage::kIdsDamaged:
      // Every 7th entry's chunk id names no stream: "00dc" becomes "0pdc".
      for (size_t i = 6; i < entries; i += 7) first[16 * i + 1] ^= 0x40;
      break;
    case Damage::kEntriesLeftOut:
      DropIdx1Entries(bytes, size_t(idx1), 7);
      break;
    case Damage::kIdx1CutShort:
      // n = 0 selects the second way of dropping. Multiplying before dividing keeps the fraction:
      // 100 entries keep 66, whereas 100 / 3 * 2 could be misread as exact and drifts further for
      // small counts.
      DropIdx1Entries(bytes, size_t(idx1), 0, entries * 2 / 3);
      break;
    case Damage::kKeyFlagsCleared:
      // As an MJPEG tool writes it: flags 0 in every entry.
      for (size_t i = 0; i < entries; ++i) StoreLE32(first + 16 * i + 4, 0);
      break;
  }
  return bytes;
}

void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

class AviReaderRebuild : public ::testing::TestWithParam<RebuildCase> {};

// The intact copy gives the expected result. As the chunk comparison includes the key flag, the
// flags found from the picture headers have to equal those the encoder wrote into idx1, for every
// frame. Offsets can be compared directly because none of the damage moves the movi data.
TEST_P(AviReaderRebuild, SameChunksAndKeysAsTheIndex) {
  const RebuildCase& c = GetParam();
  const std::string& original = FfmpegFiles::Path(c.file);
  auto intact = OpenOrFail(original);
  ASSERT_TRUE(intact);
  test::TempDir dir;
  std::string path = dir.File("damaged.avi");
  test::WriteFileBytes(path, Damaged(test::ReadFileBytes(original), c.damage));

  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->indexRebuilt());
  EXPECT_TRUE(AnyWarningHas(*reader, "rebuilt")) << Joined(reader->warnings());
  ASSERT_EQ(reader->StreamCount(), intact->StreamCount());
  for (size_t s = 0; s < reader->StreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    EXPECT_EQ(ChunksOf(*reader, s), ChunksOf(*intact, s));
    EXPECT_EQ(reader->Stream(s).info.length, intact->Stream(s).info.length);
  }
  // The summary's length follows the rebuilt index and so has to match the undamaged file too.
  EXPECT_EQ(reader->fileInfo().length, intact->fileInfo().length);
  ExpectSamplesReadBack(*reader);
}

// Each file name has to be one from kFfmpegCases. The clips cover different ways of getting key
// flags back: picture headers for the MPEG-4 kinds and FFV1, and the compression alone for MJPEG
// and RGB, where every frame is a key frame.
const RebuildCase kRebuildCases[] = {
    {"Div3Pcm", Damage::kIdx1ToJunk, "Div3NoIdx1"},
    {"Div3Pcm", Damage::kCutAtIdx1, "Div3CutAtIdx1"},
    {"Div3Pcm", Damage::kIdx1EntriesShifted, "Div3Shifted"},
    {"Div3Pcm", Damage::kIdx1EntryMoved, "Div3OneEntryMoved"},
    {"XvidMp3", Damage::kIdx1ToJunk, "XvidNoIdx1"},
    {"XvidMp3", Damage::kCutAtIdx1, "XvidCutAtIdx1"},
    {"Mp42", Damage::kIdx1ToJunk, "Mp42NoIdx1"},
    {"Ntsc", Damage::kIdx1EntriesShifted, "Dx50Shifted"},
    {"Rgb24", Damage::kIdx1ToJunk, "Rgb24NoIdx1"},
    // Entries lost or naming no stream: the frames after them would be
    // renumbered, so the index is rebuilt rather than trusted.
    {"Div3Pcm", Damage::kIdsDamaged, "Div3IdsDamaged"},
    {"XvidMp3", Damage::kIdsDamaged, "XvidIdsDamaged"},
    {"Mjpeg", Damage::kIdsDamaged, "MjpegIdsDamaged"},
    {"Div3Pcm", Damage::kEntriesLeftOut, "Div3EntriesLeftOut"},
    {"XvidMp3", Damage::kEntriesLeftOut, "XvidEntriesLeftOut"},
    {"Mjpeg", Damage::kEntriesLeftOut, "MjpegEntriesLeftOut"},
    {"Div3Pcm", Damage::kIdx1CutShort, "Div3Idx1CutShort"},
    {"Ffv1", Damage::kIdx1CutShort, "Ffv1Idx1CutShort"},
};

INSTANTIATE_TEST_SUITE_P(Files, AviReaderRebuild, ::testing::ValuesIn(kRebuildCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random bytes over the first chunks of movi, or over chunks in its middle:
// reading goes on at the first chunk after them, and the chunks read are
// those ffprobe reads, not the one or none before the damage.
TEST(AviReaderResynchronise, ChunksAfterDamageInMoviAreReadAsFfprobeReadsThem) {
  // Copied and damaged afresh for each case. The loop below compares with ffprobe for which chunks
  // survive, and with the undamaged clip for what their key flags should be.
  const std::vector<uint8_t> intact = test::ReadFileBytes(FfmpegFiles::Path("Div3Pcm"));
  int64_t movi = test::FindFourCC(intact, "movi", 0);
  ASSERT_GT(movi, 0);
  struct Case {
    const char* name;
    // 4 is the first byte after the FourCC, where the first chunk header starts, so that case
    // destroys the header that idx1's first entry points to.
    int64_t from;  // after the movi FourCC
    size_t bytes;
    bool idx1;  // kept: its first entry fails, so the chunks are scanned
  } cases[] = {{"at the start", 4, 5000, true}, {"in the middle, no idx1", 20000, 9000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = intact;
    // Created inside the loop with a fixed seed, so each case gets the same bytes on every run and
    // does not depend on the cases before it.
    std::mt19937 random(7);
    for (size_t i = 0; i < c.bytes; ++i) bytes[size_t(movi + c.from) + i] = uint8_t(random());
    if (!c.idx1) test::PutFourCC(bytes, size_t(test::FindFourCC(bytes, "idx1", 0)), "JUNK");
    test::TempDir dir;
    std::string path = dir.File("damaged.avi");
    test::WriteFileBytes(path, bytes);
    auto reader = OpenOrFail(path);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(AnyWarningHas(*reader, "unreadable bytes at offset")) << Joined(reader->warnings());
    // Chunk for chunk what ffprobe reads; the key flags are the encoder's
    // (ffprobe gives idx1's flags in entry order, off by the chunks lost).
    auto whole = OpenOrFail(FfmpegFiles::Path("Div3Pcm"));
    ASSERT_TRUE(whole);
    for (size_t s = 0; s < reader->StreamCount(); ++s) {
      SCOPED_TRACE("stream " + std::to_string(s));
      std::vector<Chunk> ours = ChunksOf(*reader, s);
      std::vector<Chunk> before = ChunksOf(*whole, s);
      std::vector<test::ProbePacket> packets = test::ProbePackets(path, int(s));
      ASSERT_EQ(ours.size(), packets.size());
      // Guards against a match of two short lists: the video has 50 frames, and giving up at the
      // damage would leave far fewer than 30.
      ASSERT_GT(ours.size(), 30u);
      for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(int64_t(ours[i].offset), packets[i].pos) << i;
        EXPECT_EQ(int64_t(ours[i].size), packets[i].size) << i;
        // Chunks are matched by file offset because the lost ones shift every later number. A
        // chunk found at an offset the intact index does not have would be random bytes taken for
        // a header, and it fails the next check.
        auto same = std::find_if(before.begin(), before.end(),
                                 [&](const Chunk& b) { return b.offset == ours[i].offset; });
        ASSERT_NE(same, before.end()) << i;
        EXPECT_EQ(*same, ours[i]) << i;
      }
    }
    ExpectSamplesReadBack(*reader);
  }
}

// ---------------------------------------------------------------------------
// An idx1 without key flags: intra-only video has every frame a key frame, and
// compressed video gets its key frames from the frames' picture headers. The
// index is kept.

struct KeyFlagsCase {
  // Also used as the test name, which works because each clip appears once in this table.
  const char* file;
  const char* warning;
};

void PrintTo(const KeyFlagsCase& c, std::ostream* os) { *os << c.file; }

class AviReaderKeyFlagsCleared : public ::testing::TestWithParam<KeyFlagsCase> {};

// The clearing hits every entry, audio included, so the equality below also requires the audio
// chunks to count as key frames again.
TEST_P(AviReaderKeyFlagsCleared, KeyFramesAsTheEncoderMadeThem) {
  const KeyFlagsCase& c = GetParam();
  const std::string& original = FfmpegFiles::Path(c.file);
  auto intact = OpenOrFail(original);
  ASSERT_TRUE(intact);
  test::TempDir dir;
  std::string path = dir.File("no_key_flags.avi");
  test::WriteFileBytes(path, Damaged(test::ReadFileBytes(original), Damage::kKeyFlagsCleared));

  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->indexRebuilt());
  EXPECT_TRUE(AnyWarningHas(*reader, "stream 0: ")) << Joined(reader->warnings());
  EXPECT_TRUE(AnyWarningHas(*reader, c.warning)) << Joined(reader->warnings());
  for (size_t s = 0; s < reader->StreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    EXPECT_EQ(ChunksOf(*reader, s), ChunksOf(*intact, s));
  }
  // Comparing with the intact file would also pass if both had a single key frame at the start;
  // more than one shows that the frames were looked at.
  EXPECT_GT(reader->Stream(0).index.KeyCount(), 1);
}

// The two warnings tell two ways apart: for video with predicted frames each picture header is
// read, for intra-only video the compression is enough to make every frame a key frame.
const KeyFlagsCase kKeyFlagsCases[] = {
    {"Div3Pcm", "key frames told from the frames' picture headers"},
    {"XvidMp3", "key frames told from the frames' picture headers"},
    {"Ffv1", "key frames told from the frames' picture headers"},
    {"Mjpeg", "the index marks no frame of intra-only 'MJPG' video as a key frame"},
    {"Rgb24", "the index marks no frame of intra-only uncompressed video as a key frame"},
};

INSTANTIATE_TEST_SUITE_P(Files, AviReaderKeyFlagsCleared, ::testing::ValuesIn(kKeyFlagsCases),
                         [](const auto& info) { return std::string(info.param.file); });

// ---------------------------------------------------------------------------
// A file cut short inside movi opens with the samples it holds whole.

enum class Cut { kInPayload, kInHeader, kAtHeader };

class AviReaderTruncated : public ::testing::TestWithParam<Cut> {};

TEST_P(AviReaderTruncated, OpensWithCompleteSamples) {
  const std::string& original = FfmpegFiles::Path("Div3Pcm");
  auto intact = OpenOrFail(original);
  ASSERT_TRUE(intact);
  // The chunk in the middle of the file decides where the cut goes.
  std::vector<uint64_t> offsets;
  for (size_t s = 0; s < intact->StreamCount(); ++s) {
    for (const Chunk& c : ChunksOf(*intact, s)) offsets.push_back(c.offset);
  }
  // The offsets were collected stream by stream, so they have to be sorted into file order before
  // the middle one means the middle of the file.
  std::sort(offsets.begin(), offsets.end());
  uint64_t victim = offsets[offsets.size() / 2];  // payload offset
  // A chunk header takes the 8 bytes before its payload. The three cuts therefore leave 5 bytes of
  // payload, 3 bytes of header, or a file that ends exactly behind the previous chunk. In each
  // case this chunk is lost and those before it are whole.
  uint64_t cut = GetParam() == Cut::kInPayload  ? victim + 5
                 : GetParam() == Cut::kInHeader ? victim - 5
                                                : victim - 8;
  std::vector<uint8_t> bytes = test::ReadFileBytes(original);
  bytes.resize(size_t(cut));
  test::TempDir dir;
  std::string path = dir.File("cut.avi");
  test::WriteFileBytes(path, bytes);

  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->indexRebuilt());
  EXPECT_TRUE(AnyWarningHas(*reader, "cut short")) << Joined(reader->warnings());
  for (size_t s = 0; s < reader->StreamCount(); ++s) {
    std::vector<Chunk> expected;
    // What lies before the cut is decided by offset for each stream on its own, since the streams
    // are interleaved and lose different numbers of chunks.
    for (const Chunk& c : ChunksOf(*intact, s)) {
      if (c.offset < victim) expected.push_back(c);
    }
    EXPECT_EQ(ChunksOf(*reader, s), expected) << "stream " << s;
    // The header on disk still has the old length, so the reported length has to come from the
    // chunks found.
    EXPECT_EQ(int64_t(reader->Stream(s).info.length), reader->Stream(s).index.SampleCount());
  }
  EXPECT_LT(reader->fileInfo().length, intact->fileInfo().length);
  ExpectSamplesReadBack(*reader);
}

// Indexed by the enum's value, so the names have to stay in the order in which Cut declares them.
std::string CutName(const ::testing::TestParamInfo<Cut>& info) {
  const char* const names[] = {"InPayload", "InHeader", "AtHeader"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cuts, AviReaderTruncated,
                         ::testing::Values(Cut::kInPayload, Cut::kInHeader, Cut::kAtHeader),
                         CutName);

// ---------------------------------------------------------------------------
// Files built byte by byte: layouts ffmpeg does not write.

constexpr uint32_t kRaw = 0;

// Video (uncompressed) and audio with 2-byte samples; odd sizes, an empty
// (dropped) frame and a palette change among them.
AviFixture MixedFixture() {
  // Video gets payloads of 7, 0, 9 and 5 bytes, four frames, and audio 6 + 3 + 4 = 13 bytes. The
  // palette change belongs to stream 0 but is not a frame. Other tests use these counts as
  // literals, so a change here has to be carried into them.
  AviFixture f;
  f.streams = {FixtureStream{true, kRaw, 0}, FixtureStream{false, 0, 2}};
  f.chunks = {
      {0, Pattern(7, 1), true}, {1, Pattern(6, 2), true},       {0, {}, false},
      {1, Pattern(3, 3), true}, {0, Pattern(4, 9), true, "pc"}, {0, Pattern(9, 4), true},
      {1, Pattern(4, 5), true}, {0, Pattern(5, 6), true},
  };
  return f;
}

// What a reader must find in a built file: the chunks of each stream, in
// order, where the builder put them (palette changes left out).
std::vector<std::vector<Chunk>> ExpectedChunks(const AviFixture& f, const BuiltAvi& built) {
  // `built` has to come from this same fixture, because payloadOffsets is read with the index of
  // the fixture's chunk.
  std::vector<std::vector<Chunk>> out(f.streams.size());
  for (size_t i = 0; i < f.chunks.size(); ++i) {
    const FixtureChunk& c = f.chunks[i];
    // Skipped after the position was counted, so the offsets of the chunks behind a palette change
    // stay paired with the right data.
    if (c.kind && std::string(c.kind) == "pc") continue;
    out[size_t(c.stream)].push_back({built.payloadOffsets[i], uint32_t(c.data.size()), c.key});
  }
  return out;
}

void ExpectChunks(const AviReader& reader, const std::vector<std::vector<Chunk>>& expected) {
  ASSERT_EQ(reader.StreamCount(), expected.size());
  for (size_t s = 0; s < expected.size(); ++s) {
    EXPECT_EQ(ChunksOf(reader, s), expected[s]) << "stream " << s;
  }
}

// `dir` belongs to the caller and has to outlive the reader and any helper that opens the file
// again by path. A second file in one directory needs a name of its own.
std::shared_ptr<AviReader> WriteAndOpen(const test::TempDir& dir, const std::vector<uint8_t>& bytes,
                                        const std::string& name = "built.avi") {
  std::string path = dir.File(name);
  test::WriteFileBytes(path, bytes);
  return OpenOrFail(path);
}

// The index kind and the three switches are copied onto MixedFixture, so all cases hold the same
// chunks in a different arrangement and have to give the same result.
struct LayoutCase {
  const char* name;
  FixtureIndex index;
  bool recLists;
  bool junkInMovi;
  bool emptyLists;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AviReaderLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AviReaderLayouts, FindsEveryChunk) {
  const LayoutCase& c = GetParam();
  AviFixture f = MixedFixture();
  f.index = c.index;
  f.recLists = c.recLists;
  f.junkInMovi = c.junkInMovi;
  f.emptyLists = c.emptyLists;
  BuiltAvi built = BuildAvi(f);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  // A rebuild is expected exactly when there is no index. Lists, junk or empty lists around the
  // chunks are no reason to distrust an idx1 that fits them.
  EXPECT_EQ(reader->indexRebuilt(), c.index == FixtureIndex::kNone);
  ExpectChunks(*reader, ExpectedChunks(f, built));
  // 13 bytes of 2-byte samples.
  EXPECT_EQ(reader->Stream(1).index.SampleCount(), 6);
  EXPECT_EQ(reader->Stream(1).info.length, 6u);
  // Four includes the dropped frame and leaves out the palette change; counting the latter would
  // shift every frame after it.
  EXPECT_EQ(reader->Stream(0).info.length, 4u);
  EXPECT_EQ(reader->fileInfo().length, 4u);
  ExpectSamplesReadBack(*reader);
}

// Record lists are tried with all three index kinds, since they change where chunks lie for an
// index as well as for a scan. Junk and empty lists are tried with kIdx1 and with no index.
const LayoutCase kLayoutCases[] = {
    {"Idx1", FixtureIndex::kIdx1, false, false, false},
    {"Idx1Absolute", FixtureIndex::kIdx1Absolute, false, false, false},
    {"NoIndex", FixtureIndex::kNone, false, false, false},
    {"Idx1RecLists", FixtureIndex::kIdx1, true, false, false},
    {"Idx1AbsoluteRecLists", FixtureIndex::kIdx1Absolute, true, false, false},
    {"NoIndexRecLists", FixtureIndex::kNone, true, false, false},
    {"Idx1JunkInMovi", FixtureIndex::kIdx1, false, true, false},
    {"NoIndexJunkInMovi", FixtureIndex::kNone, false, true, false},
    {"Idx1EmptyLists", FixtureIndex::kIdx1, false, false, true},
    {"NoIndexEmptyLists", FixtureIndex::kNone, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Built, AviReaderLayouts, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// OpenDML: several RIFF parts, each with its movi list and ix## chunks.
AviFixture OpenDmlFixture() {
  // Video frames have the even positions in `chunks` and audio the odd ones. 24 chunks at 7 per
  // part make parts of 7, 7, 7 and 3, so parts begin with video and audio in turn.
  AviFixture f;
  f.streams = {FixtureStream{true, kRaw, 0}, FixtureStream{false, 0, 2}};
  for (int i = 0; i < 12; ++i) {
    f.chunks.push_back({0, Pattern(size_t(20 + i), uint8_t(i)), true});
    f.chunks.push_back({1, Pattern(size_t(8 + 2 * (i % 3)), uint8_t(100 + i)), true});
  }
  // Position 6 is video frame 3. It is also the last chunk of the first part, so the empty frame
  // sits right before a part boundary.
  f.chunks[6].data.clear();  // a dropped frame
  f.chunks[6].key = false;
  f.index = FixtureIndex::kOpenDml;
  f.chunksPerPart = 7;
  return f;
}

TEST(AviReaderOpenDml, ReadsEveryPart) {
  AviFixture f = OpenDmlFixture();
  BuiltAvi built = BuildAvi(f);
  // One index chunk for each stream in each part. If the fixture were split differently, the tests
  // below would no longer cover several parts, so this is checked first.
  ASSERT_EQ(built.ixOffsets.size(), 8u);  // 4 parts, 2 streams
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->isOpenDml());
  EXPECT_FALSE(reader->indexRebuilt());
  EXPECT_TRUE(reader->warnings().empty()) << Joined(reader->warnings());
  ExpectChunks(*reader, ExpectedChunks(f, built));
  ExpectMatchesProbe(*reader, reader->path());
  ExpectSamplesReadBack(*reader);
}

// The key flag of a standard index entry is the top bit of its size, set for
// a chunk that is NOT a key frame.
TEST(AviReaderOpenDml, KeyFlagsFromSizeBit) {
  AviFixture f = OpenDmlFixture();
  // Only even positions are visited, so i / 2 is the video frame number and frames 0, 4 and 8
  // become key frames. The dropped frame 3 stays a delta frame.
  for (size_t i = 0; i < f.chunks.size(); i += 2) f.chunks[i].key = (i / 2) % 4 == 0;
  // Uncompressed video would have every frame a key frame by its compression; XVID is a kind that
  // may have delta frames.
  f.streams[0].compression = MakeFourCC("XVID");
  BuiltAvi built = BuildAvi(f);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  ExpectChunks(*reader, ExpectedChunks(f, built));
  EXPECT_EQ(reader->Stream(0).index.KeyCount(), 3);
  // With keys at 0, 4 and 8, the key at or before frame 7 is 4, and nothing follows from frame 9
  // on.
  EXPECT_EQ(reader->Stream(0).index.KeyAtOrBefore(7), 4);
  EXPECT_EQ(reader->Stream(0).index.KeyAtOrAfter(9), -1);
}

enum class OdmlDamage { kIxFourCC, kIxFourCCWithIdx1, kSuperIndexHuge, kCutInLastPart };

class AviReaderOpenDmlDamage : public ::testing::TestWithParam<OdmlDamage> {};

// Without a usable OpenDML index every part is scanned; idx1 alone covers
// only the first part and is not enough.
TEST_P(AviReaderOpenDmlDamage, Rebuilt) {
  AviFixture f = OpenDmlFixture();
  f.idx1WithOpenDml = GetParam() == OdmlDamage::kIxFourCCWithIdx1;
  BuiltAvi built = BuildAvi(f);
  std::vector<uint8_t> bytes = built.bytes;
  std::vector<std::vector<Chunk>> expected = ExpectedChunks(f, built);
  switch (GetParam()) {
    case OdmlDamage::kIxFourCC:
    case OdmlDamage::kIxFourCCWithIdx1:
      // One renamed index chunk out of eight is enough: its part of one stream would be missing,
      // so the whole OpenDML index is given up and not just that piece.
      test::PutFourCC(bytes, size_t(built.ixOffsets[3]), "JUNK");
      break;
    case OdmlDamage::kSuperIndexHuge: {
      int64_t indx = test::FindFourCC(bytes, "indx");
      // The 32-bit value 4 bytes into the payload is the number of entries in use. The count set
      // here is far beyond what the chunk holds, so it has to be checked before entries are read
      // or memory is reserved for them.
      StoreLE32(&bytes[size_t(indx) + 8 + 4], 0x7FFFFFFF);
      break;
    }
    case OdmlDamage::kCutInLastPart: {
      // Of 24 chunks, position 22 is the last video frame and 23 the audio behind it. The video
      // payload has 31 bytes and the cut keeps 3, so each stream loses one chunk.
      uint64_t last = built.payloadOffsets[f.chunks.size() - 2];  // the last video chunk
      bytes.resize(size_t(last + 3));
      expected[0].pop_back();
      expected[1].pop_back();  // stored after it
      break;
    }
  }
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, bytes);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->isOpenDml());
  EXPECT_TRUE(reader->indexRebuilt());
  EXPECT_TRUE(AnyWarningHas(*reader, "OpenDML index not used")) << Joined(reader->warnings());
  if (f.idx1WithOpenDml) {
    // Here the fallback is looked at first and turned down with a reason of its own, because it
    // leaves the later parts uncovered.
    EXPECT_TRUE(AnyWarningHas(*reader, "does not reach")) << Joined(reader->warnings());
  }
  ExpectChunks(*reader, expected);
}

// The array follows the order of OdmlDamage; a new value needs a name at the same place.
std::string OdmlDamageName(const ::testing::TestParamInfo<OdmlDamage>& info) {
  const char* const names[] = {"IxFourCC", "IxFourCCWithIdx1", "SuperIndexHuge", "CutInLastPart"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Built, AviReaderOpenDmlDamage,
                         ::testing::Values(OdmlDamage::kIxFourCC, OdmlDamage::kIxFourCCWithIdx1,
                                           OdmlDamage::kSuperIndexHuge, OdmlDamage::kCutInLastPart),
                         OdmlDamageName);

// ---------------------------------------------------------------------------
// Stream reads: one chunk for video, whole samples across chunks for audio.

class AviReaderSamples : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use reader_
  // without checking it.
  void SetUp() override {
    // Positions in the chunk list matter to ExtentsOfSamples: video is at 0, 2 and 4, audio at 1,
    // 3, 5 and 6. The audio chunks hold samples 0 to 2, none, 3 to 7, and 8 to 9.
    fixture_.streams = {FixtureStream{true, kRaw, 0}, FixtureStream{false, 0, 2}};
    // Audio bytes 0..19 in chunks of 6, 0, 10 and 4 bytes: 10 samples.
    fixture_.chunks = {
        {0, Pattern(30, 1), true},
        {1, Pattern(6, 0), true},
        {0, {}, false},
        {1, {}, true},
        {0, Pattern(12, 7), true},
        {1, Pattern(10, 6), true},
        {1, Pattern(4, 16), true},
    };
    built_ = BuildAvi(fixture_);
    reader_ = WriteAndOpen(dir_, built_.bytes);
    ASSERT_TRUE(reader_);
  }

  AviFixture fixture_;
  BuiltAvi built_;
  // Declared before reader_, so it is destroyed after it: members go in reverse order, and the
  // reader lets go of its file before the directory is cleaned up.
  test::TempDir dir_;
  std::shared_ptr<AviReader> reader_;
};

TEST_F(AviReaderSamples, VideoDeliversOneChunk) {
  // -1 is a value no read returns, so an output that was not written is noticed.
  int64_t bytes = -1, samples = -1;
  // No buffer: the size only; the count does not matter.
  ASSERT_TRUE(reader_->ReadSamples(0, 0, 5, nullptr, 0, &bytes, &samples));
  EXPECT_EQ(bytes, 30);
  EXPECT_EQ(samples, 1);
  std::vector<uint8_t> buffer(64, 0xEE);
  // Three samples are asked for from the last frame of three; one chunk is delivered. The 0xEE
  // filling shows whether anything was written behind its 12 bytes.
  ASSERT_TRUE(reader_->ReadSamples(0, 2, 3, buffer.data(), buffer.size(), &bytes, &samples));
  EXPECT_EQ(bytes, 12);
  EXPECT_EQ(samples, 1);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 12, Pattern(12, 7).begin()));
  EXPECT_EQ(buffer[12], 0xEE);
  // The dropped frame is a sample of no bytes.
  ASSERT_TRUE(reader_->ReadSamples(0, 1, 1, buffer.data(), buffer.size(), &bytes, &samples));
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(samples, 1);
  EXPECT_FALSE(reader_->Stream(0).index.Chunk(1).key);

  // One byte short of the 30-byte frame. A frame is not delivered in part, and the byte count is
  // set to 0 so that a caller does not use the old value.
  Status small = reader_->ReadSamples(0, 0, 1, buffer.data(), 29, &bytes, &samples);
  EXPECT_FALSE(small);
  EXPECT_NE(small.message().find("buffer too small"), std::string::npos) << small.message();
  EXPECT_EQ(bytes, 0);
}

struct AudioReadRow {
  int64_t start;
  int64_t count;
  int64_t bufferSize;  // -1: no buffer
  int64_t samples;     // expected; -1: the read fails
};

TEST_F(AviReaderSamples, AudioWholeSamplesAcrossChunks) {
  // The stream's 20 bytes joined by hand, so a read that crosses chunks can be compared with one
  // plain range.
  std::vector<uint8_t> all = Pattern(6, 0);
  for (uint8_t b : Pattern(10, 6)) all.push_back(b);
  for (uint8_t b : Pattern(4, 16)) all.push_back(b);
  ASSERT_EQ(reader_->Stream(1).index.SampleCount(), 10);

  // A buffer of 7 bytes holds 3 samples of 2 bytes, so the odd byte stays unused. A count of -1
  // reads to the end of the chunk that holds the start: 3 samples from 0, and samples 4 to 7 from
  // 4. A count of 0 succeeds with nothing. The reads fail for a buffer smaller than one sample and
  // for a start of -1 or 10, outside the ten samples.
  const AudioReadRow rows[] = {
      {0, 3, 100, 3}, {2, 4, 100, 4},   {0, 100, 100, 10}, {0, 10, 7, 3},   {9, 5, 100, 1},
      {0, 5, -1, 5},  {7, 100, -1, 3},  {0, -1, 100, 3},   {4, -1, 100, 4}, {0, 0, 100, 0},
      {0, 1, 1, -1},  {10, 1, 100, -1}, {-1, 1, 100, -1},  {3, 2, 4, 2},
  };
  for (const AudioReadRow& row : rows) {
    SCOPED_TRACE("start " + std::to_string(row.start) + " count " + std::to_string(row.count) +
                 " buffer " + std::to_string(row.bufferSize));
    // The size is clamped because -1 would become a huge size_t. Whether a buffer is passed at all
    // is decided on the next line.
    std::vector<uint8_t> buffer(size_t(std::max<int64_t>(row.bufferSize, 0)), 0xEE);
    uint8_t* data = row.bufferSize < 0 ? nullptr : buffer.data();
    int64_t bytes = -1, samples = -1;
    Status s = reader_->ReadSamples(1, row.start, row.count, data, buffer.size(), &bytes, &samples);
    if (row.samples < 0) {
      EXPECT_FALSE(s);
      EXPECT_NE(s.message().find("stream 1"), std::string::npos) << s.message();
      continue;
    }
    ASSERT_TRUE(s) << s.message();
    EXPECT_EQ(samples, row.samples);
    EXPECT_EQ(bytes, 2 * row.samples);
    if (!data) continue;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + bytes, all.begin() + 2 * row.start));
  }
}

TEST_F(AviReaderSamples, OutsideTheStream) {
  for (size_t stream : {0, 1}) {
    // The middle value catches a start cut to 32 bits: the low 32 bits of 2^40 are 0, which would
    // be a valid sample. SampleCount() is the first number past the end.
    for (int64_t start :
         {int64_t(-1), int64_t(1) << 40, reader_->Stream(stream).index.SampleCount()}) {
      int64_t bytes = 0, samples = 0;
      Status s = reader_->ReadSamples(stream, start, 1, nullptr, 0, &bytes, &samples);
      ASSERT_FALSE(s);
      EXPECT_NE(s.message().find("sample " + std::to_string(start)), std::string::npos)
          << s.message();
      EXPECT_NE(s.message().find(reader_->path()), std::string::npos);
      std::vector<FileExtent> extents;
      EXPECT_FALSE(reader_->SampleExtents(stream, start, 1, extents));
      // A failed call leaves nothing half done in the caller's list.
      EXPECT_TRUE(extents.empty());
    }
  }
  int64_t bytes = 0, samples = 0;
  Status s = reader_->ReadSamples(2, 0, 1, nullptr, 0, &bytes, &samples);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message().find("stream 2"), std::string::npos) << s.message();
}

// The chunk number counts in the fixture's whole chunk list, not within the stream, because it is
// used to look up payloadOffsets. The skip is the number of bytes into that payload.
struct ExtentRow {
  size_t stream;
  int64_t start;
  int64_t count;
  std::vector<std::pair<size_t, std::pair<uint64_t, uint64_t>>> extents;  // chunk, (skip, size)
};

TEST_F(AviReaderSamples, ExtentsOfSamples) {
  // Samples 2 to 5 of the audio are bytes 4 to 11. The first chunk ends at byte 6, so it gives 2
  // bytes after a skip of 4, and the next gives 6 from its start. The empty chunk between them
  // adds no extent. Unlike a read, a video request covers several frames, and a count beyond the
  // end is cut to the stream.
  const ExtentRow rows[] = {
      {0, 0, 1, {{0, {0, 30}}}},
      {0, 0, 3, {{0, {0, 30}}, {4, {0, 12}}}},  // the dropped frame has no bytes
      {0, 1, 100, {{4, {0, 12}}}},
      {1, 0, 3, {{1, {0, 6}}}},
      {1, 2, 4, {{1, {4, 2}}, {5, {0, 6}}}},
      {1, 4, 100, {{5, {2, 8}}, {6, {0, 4}}}},
      {1, 9, 1, {{6, {2, 2}}}},
      {1, 3, 0, {}},
  };
  for (const ExtentRow& row : rows) {
    SCOPED_TRACE("stream " + std::to_string(row.stream) + " start " + std::to_string(row.start) +
                 " count " + std::to_string(row.count));
    std::vector<FileExtent> extents = {{1, 2}};  // what the caller had stays
    ASSERT_TRUE(reader_->SampleExtents(row.stream, row.start, row.count, extents));
    // The one more is the entry that was there before the call: extents are appended, so results
    // start at position 1.
    ASSERT_EQ(extents.size(), row.extents.size() + 1);
    EXPECT_EQ(extents[0].offset, 1u);
    for (size_t i = 0; i < row.extents.size(); ++i) {
      auto [chunk, piece] = row.extents[i];
      EXPECT_EQ(extents[i + 1].offset, built_.payloadOffsets[chunk] + piece.first) << i;
      EXPECT_EQ(extents[i + 1].size, piece.second) << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Header fields the reader repairs.

TEST(AviReaderHeaders, LengthsFollowTheIndex) {
  // Fields are patched after building, which keeps all offsets. Both payloads begin 8 bytes after
  // their FourCC, and the length of strh lies 32 bytes into its payload.
  AviFixture f = MixedFixture();
  BuiltAvi built = BuildAvi(f);
  int64_t strh = test::FindFourCC(built.bytes, "strh");
  StoreLE32(&built.bytes[size_t(strh) + 8 + 32], 1000);  // the video header claims 1000 frames
  int64_t avih = test::FindFourCC(built.bytes, "avih");
  StoreLE32(&built.bytes[size_t(avih) + 8 + 32], 0);  // width 0
  StoreLE32(&built.bytes[size_t(avih) + 8 + 36], 0);  // height 0
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Stream(0).info.length, 4u);
  EXPECT_TRUE(AnyWarningHas(*reader, "1000")) << Joined(reader->warnings());
  // The size comes from the video stream's format once the main header gives 0.
  EXPECT_EQ(reader->fileInfo().width, 16u);
  EXPECT_EQ(reader->fileInfo().height, 16u);
  // The raw header is kept as read; the repair goes into fileInfo() alone.
  EXPECT_EQ(reader->mainHeader().width, 0u);
}

// With no video stream there is no frame count to take the file's length from, so the value in
// dmlh is used. The 77 differs from the stream's 8 samples, which shows which of the two was
// taken.
TEST(AviReaderHeaders, AudioOnlyLengthFromDmlh) {
  AviFixture f;
  f.streams = {FixtureStream{false, 0, 2}};
  f.chunks = {{0, Pattern(8, 0), true}, {0, Pattern(8, 8), true}};
  f.index = FixtureIndex::kOpenDml;
  BuiltAvi built = BuildAvi(f);
  int64_t dmlh = test::FindFourCC(built.bytes, "dmlh");
  StoreLE32(&built.bytes[size_t(dmlh) + 8], 77);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->fileInfo().length, 77u);
  EXPECT_EQ(reader->Stream(0).info.length, 8u);
}

TEST(AviReaderHeaders, NameFromStrn) {
  test::TempDir dir;
  std::string path = dir.File("named.avi");
  // ffmpeg stores a stream's title in a strn chunk, so the clip needs no patching.
  test::Ffmpeg(kVideo25 + "-t 0.2 -c:v rawvideo -pix_fmt bgr24 -metadata:s:v:0 title=Camera " +
               test::Quote(path));
  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Stream(0).info.name, "Camera");
}

// ---------------------------------------------------------------------------
// Key frames told from frame bytes.

struct ProbeRow {
  // The rule is given directly, so the picture header check is tested apart from the choice of a
  // rule by compression.
  KeyFrameRule rule;
  std::vector<uint8_t> bytes;
  bool key;
};

TEST(AviKeyFrameProbe, PictureHeaders) {
  // For MPEG-4 the top two bits after the start code decide: 0x10 and 0x3F begin with 00 and are
  // key frames, 0x51, 0x90 and 0xD0 are not. Other start codes before it are passed over. Where a
  // rule reads the picture, an empty or cut-off frame is not a key frame, whereas kAllKey and
  // kUnknown answer yes without looking at the bytes.
  const ProbeRow rows[] = {
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB6, 0x10}, true},
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB6, 0x51}, false},  // P
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB6, 0x90}, false},  // B
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB6, 0xD0}, false},  // S
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB0, 0xF1, 0, 0, 1, 0xB5, 9, 0, 0, 1, 0xB6, 0x3F}, true},
      {KeyFrameRule::kMpeg4Vop, {0, 0, 1, 0xB0, 0x00, 0, 0, 1, 0xB6}, false},  // cut short
      {KeyFrameRule::kMpeg4Vop, {0x7F, 0, 0, 0}, false},
      {KeyFrameRule::kMpeg4Vop, {}, false},
      {KeyFrameRule::kMsMpeg4, {0x07, 0x7B}, true},
      {KeyFrameRule::kMsMpeg4, {0x3F}, true},
      {KeyFrameRule::kMsMpeg4, {0x45, 0xF4}, false},
      {KeyFrameRule::kMsMpeg4, {}, false},
      {KeyFrameRule::kMsMpeg4V1, {0, 0, 1, 0, 0xF8, 0}, true},   // frame 31, intra
      {KeyFrameRule::kMsMpeg4V1, {0, 0, 1, 0, 0x02, 0}, false},  // predicted
      {KeyFrameRule::kMsMpeg4V1, {0, 0, 2, 0, 0x00, 0}, false},  // no start code
      {KeyFrameRule::kFfv1, {0xF4, 0xC7}, true},
      {KeyFrameRule::kFfv1, {0x7F, 0x80}, true},  // the key bit's half of the range
      {KeyFrameRule::kFfv1, {0x7F, 0x7F}, false},
      {KeyFrameRule::kFfv1, {0x21, 0xFF}, false},
      {KeyFrameRule::kFfv1, {0xFF}, false},
      {KeyFrameRule::kAllKey, {}, true},
      {KeyFrameRule::kUnknown, {1, 2, 3}, true},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(IsKeyFrame(rows[i].rule, rows[i].bytes), rows[i].key) << "row " << i;
  }
}

TEST(AviKeyFrameProbe, RuleByCompression) {
  // Letter case does not matter, as the lower-case rows show. kUnknown and kAllKey both make a
  // stored frame a key frame, but they are kept apart because the first is an assumption that the
  // reader warns about.
  const std::pair<uint32_t, KeyFrameRule> rows[] = {
      {0, KeyFrameRule::kAllKey},
      {3, KeyFrameRule::kAllKey},
      {1, KeyFrameRule::kUnknown},  // RLE8 has delta frames
      {MakeFourCC("MJPG"), KeyFrameRule::kAllKey},
      {MakeFourCC("mjpg"), KeyFrameRule::kAllKey},
      {MakeFourCC("DIV3"), KeyFrameRule::kMsMpeg4},
      {MakeFourCC("div4"), KeyFrameRule::kMsMpeg4},
      {MakeFourCC("MP43"), KeyFrameRule::kMsMpeg4},
      {MakeFourCC("MP42"), KeyFrameRule::kMsMpeg4},
      {MakeFourCC("MPG4"), KeyFrameRule::kMsMpeg4V1},
      {MakeFourCC("DIVX"), KeyFrameRule::kMpeg4Vop},
      {MakeFourCC("DX50"), KeyFrameRule::kMpeg4Vop},
      {MakeFourCC("xvid"), KeyFrameRule::kMpeg4Vop},
      {MakeFourCC("FMP4"), KeyFrameRule::kMpeg4Vop},
      {MakeFourCC("H264"), KeyFrameRule::kUnknown},
      {MakeFourCC("FFV1"), KeyFrameRule::kFfv1},  // not intra-only: frames carry on state
      {MakeFourCC("HFYU"), KeyFrameRule::kAllKey},
      {MakeFourCC("dvsd"), KeyFrameRule::kAllKey},
      {MakeFourCC("MAGY"), KeyFrameRule::kAllKey},
      {MakeFourCC("ZMBV"), KeyFrameRule::kUnknown},
  };
  for (const auto& [code, rule] : rows) {
    EXPECT_EQ(KeyFrameRuleFor(code), rule) << FourCCToText(code);
  }
}

TEST(AviKeyFrameProbe, UnknownCodecRebuiltAllKeyWithWarning) {
  AviFixture f;
  f.streams = {FixtureStream{true, MakeFourCC("H264"), 0}};
  // The empty frame is expected to stay a delta frame: it holds no picture, so taking every frame
  // for a key frame covers the stored ones only.
  f.chunks = {{0, Pattern(10, 0), true}, {0, {}, false}, {0, Pattern(10, 1), true}};
  f.index = FixtureIndex::kNone;
  BuiltAvi built = BuildAvi(f);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  ExpectChunks(*reader, ExpectedChunks(f, built));
  EXPECT_TRUE(AnyWarningHas(*reader, "H264")) << Joined(reader->warnings());
}

// A damaged chunk header makes idx1's first entry match nothing, so the
// chunks are scanned; the key flags of a codec whose pictures cannot be read
// come from the idx1 entries that still match their chunks.
TEST(AviKeyFrameProbe, UnknownCodecRebuiltWithTheKeyFlagsOfIdx1) {
  AviFixture f;
  f.streams = {FixtureStream{true, MakeFourCC("WXYZ"), 0}};
  // Key frames are 0, 3 and 6, so a reader that fell back to calling every frame a key frame would
  // fail the comparison.
  for (int i = 0; i < 8; ++i) f.chunks.push_back({0, Pattern(10, uint8_t(i)), i % 3 == 0});
  BuiltAvi built = BuildAvi(f);
  // The 8 bytes before a payload are its header, and the id comes first. Overwriting it leaves the
  // size and the payload alone, so just this one chunk is lost to the scan.
  test::PutFourCC(built.bytes, size_t(built.payloadOffsets[0] - 8), "\xff\xfe\xfd\xfc");
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->indexRebuilt());
  std::vector<std::vector<Chunk>> expected = ExpectedChunks(f, built);
  // The chunk with the broken header cannot be found any more. The seven left begin with frame 1,
  // and their flags have to come from their own entries and not from entries of the same number.
  expected[0].erase(expected[0].begin());
  ExpectChunks(*reader, expected);
  EXPECT_TRUE(AnyWarningHas(*reader, "stream 0: the key flags of 7 of its 7 frames come from"))
      << Joined(reader->warnings());
}

// An index that marks no key frame of a codec whose pictures cannot be read:
// every stored frame counts as one, as for a rebuilt index.
TEST(AviKeyFrameProbe, UnknownCodecWithoutKeyFlagsAllKeyWithWarning) {
  AviFixture f;
  f.streams = {FixtureStream{true, MakeFourCC("H264"), 0}};
  f.chunks = {{0, Pattern(10, 0), false}, {0, {}, false}, {0, Pattern(10, 1), false}};
  BuiltAvi built = BuildAvi(f);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->indexRebuilt());
  // Changed after the file was built, so it alters the expectation and not the file. The empty
  // chunk 1 keeps its false flag.
  f.chunks[0].key = f.chunks[2].key = true;
  ExpectChunks(*reader, ExpectedChunks(f, built));
  EXPECT_TRUE(AnyWarningHas(*reader, "the index marks no frame of 'H264' video as a key frame"))
      << Joined(reader->warnings());
}

// ---------------------------------------------------------------------------
// Damaged and hostile input: an error that names the problem, or a reader
// that works; never a crash or a hang.

enum class Expect { kError, kOpens };

// An input is made when its test runs, so building it does not burden the start of the program and
// a failed patch is reported within that test.
struct BadInputCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  std::vector<uint8_t> (*make)();
  Expect expect;
  const char* text;  // in the error message, or in the warnings
};

// Small and valid as it stands, so each derived case has one known defect.
std::vector<uint8_t> ValidFile() { return BuildAvi(MixedFixture()).bytes; }

// Overwrites the 32-bit value `delta` bytes from the first occurrence of `code`.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const char (&code)[5], int64_t delta,
                             uint32_t value) {
  // The delta counts from the FourCC: 4 is a chunk's size and 8 its payload. For a list such as
  // hdrl or movi the size is at -4, because the list type comes after it. In strf, 12 is the width
  // and 16 the height. If the code is missing, the failure is recorded and the bytes come back
  // unchanged.
  int64_t at = test::FindFourCC(bytes, code);
  EXPECT_GE(at, 0) << code;
  if (at >= 0) StoreLE32(&bytes[size_t(at + delta)], value);
  return bytes;
}

std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const char (&code)[5],
                             const char (&to)[5]) {
  // Both names have four characters, which the array types enforce at compile time. Nothing moves,
  // and the chunk becomes one the reader does not know.
  int64_t at = test::FindFourCC(bytes, code);
  EXPECT_GE(at, 0) << code;
  if (at >= 0) test::PutFourCC(bytes, size_t(at), to);
  return bytes;
}

// Texts with zero bytes have to come as a std::string with an explicit length; a bare literal
// would end at its first zero.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Damage that removes what reading depends on, such as headers or movi, has to give an error,
// while wrong sizes and counts that can be worked around have to open. 65536 x 65536 is 2^32
// pixels. 1572864 x 1024 is 1,610,612,736 pixels, which still fits 31 bits, but at 3 bytes each it
// is 4,831,838,208 bytes and exceeds 32 bits, so checking the pixels alone is not enough.
const BadInputCase kBadInputs[] = {
    {"Empty", [] { return std::vector<uint8_t>(); }, Expect::kError, "not an AVI file"},
    {"RiffOnly", [] { return Text("RIFF"); }, Expect::kError, "not an AVI file"},
    {"WaveForm", [] { return Text(std::string("RIFF\x20\0\0\0WAVEfmt ", 16)); }, Expect::kError,
     "not an AVI file"},
    {"HeaderOnly", [] { return Text(std::string("RIFF\x04\0\0\0AVI ", 12)); }, Expect::kError,
     "no header list"},
    {"HugeRiffSize", [] { return Patched(ValidFile(), "RIFF", 4, 0xFFFFFFF0u); }, Expect::kOpens,
     ""},
    {"RiffSizeZero", [] { return Patched(ValidFile(), "RIFF", 4, 0); }, Expect::kOpens,
     "has no size"},
    {"HugeHdrlSize", [] { return Patched(ValidFile(), "hdrl", -4, 0xFFFFFFF0u); }, Expect::kError,
     "no movi list"},
    {"HugeMoviSize", [] { return Patched(ValidFile(), "movi", -4, 0xFFFFFFF0u); }, Expect::kOpens,
     "past the end of the file"},
    {"MoviSizeZero", [] { return Patched(ValidFile(), "movi", -4, 0); }, Expect::kOpens,
     "has no size"},
    {"NoHdrl", [] { return Renamed(ValidFile(), "hdrl", "hdrx"); }, Expect::kError,
     "no header list"},
    {"NoMovi", [] { return Renamed(ValidFile(), "movi", "movx"); }, Expect::kError, "no movi list"},
    {"NoAvih", [] { return Renamed(ValidFile(), "avih", "avix"); }, Expect::kError,
     "no main header"},
    {"NoStrh", [] { return Renamed(ValidFile(), "strh", "strx"); }, Expect::kError,
     "stream 0: no stream header"},
    {"StrhTooShort", [] { return Patched(ValidFile(), "strh", 4, 20); }, Expect::kError,
     "stream 0: stream header (strh) is 20 bytes"},
    {"StrfTooShort", [] { return Patched(ValidFile(), "strf", 4, 10); }, Expect::kError,
     "stream 0: video format (BITMAPINFOHEADER) is 10 bytes"},
    // Sizes that cannot be a picture's: refused before anyone negates or multiplies them.
    {"WidthZero", [] { return Patched(ValidFile(), "strf", 12, 0); }, Expect::kError, "width 0"},
    {"WidthNegative", [] { return Patched(ValidFile(), "strf", 12, uint32_t(-16)); },
     Expect::kError, "width -16"},
    {"WidthIntMin", [] { return Patched(ValidFile(), "strf", 12, 0x80000000u); }, Expect::kError,
     "width -2147483648"},
    {"HeightZero", [] { return Patched(ValidFile(), "strf", 16, 0); }, Expect::kError, "height 0"},
    {"HeightIntMin", [] { return Patched(ValidFile(), "strf", 16, 0x80000000u); }, Expect::kError,
     "height -2147483648"},
    {"PixelsOverflow",
     [] { return Patched(Patched(ValidFile(), "strf", 12, 65536), "strf", 16, 65536); },
     Expect::kError, "frame size 65536x65536"},
    {"BytesOverflow",
     [] { return Patched(Patched(ValidFile(), "strf", 12, 1572864), "strf", 16, 1024); },
     Expect::kError, "frame size 1572864x1024 at 24 bits"},
    {"HeightNegativeIsTopDown", [] { return Patched(ValidFile(), "strf", 16, uint32_t(-16)); },
     Expect::kOpens, ""},
    {"AvihTooShort", [] { return Patched(ValidFile(), "avih", 4, 8); }, Expect::kError,
     "main header (avih) is 8 bytes"},
    {"StreamCountLies", [] { return Patched(ValidFile(), "avih", 8 + 24, 1000000); },
     Expect::kOpens, "1000000 streams"},
    {"HugeChunkNoIndex",
     [] { return Patched(Renamed(ValidFile(), "idx1", "JUNK"), "01wb", 4, 0x7FFFFFF0u); },
     Expect::kOpens, "cut short"},
    {"HugeIdx1Size", [] { return Patched(ValidFile(), "idx1", 4, 0xFFFFFFF0u); }, Expect::kOpens,
     "idx1"},
    {"Idx1Garbage",
     [] {
       std::vector<uint8_t> bytes = ValidFile();
       int64_t idx1 = test::FindFourCC(bytes, "idx1");
       // Starts behind the FourCC and size, so the index is found and read, and it is the entries
       // that make no sense.
       for (size_t i = size_t(idx1) + 8; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37);
       return bytes;
     },
     Expect::kOpens, "rebuilt"},
    {"Idx1AllPastTheEnd",
     [] {
       std::vector<uint8_t> bytes = ValidFile();
       int64_t idx1 = test::FindFourCC(bytes, "idx1");
       size_t n = LoadLE32(&bytes[size_t(idx1) + 4]) / 16;
       for (size_t i = 0; i < n; ++i) {
         uint8_t* e = &bytes[size_t(idx1) + 8 + 16 * i];
         // Adds 256 MiB to each offset of a file that is far smaller. With every entry wrong the
         // index is replaced; a single such entry, as in EntryPastTheEndFailsWhenRead, leaves it
         // in use.
         StoreLE32(e + 8, LoadLE32(e + 8) + 0x10000000u);
       }
       return bytes;
     },
     Expect::kOpens, "rebuilt"},
    {"TrailingGarbage",
     [] {
       std::vector<uint8_t> bytes = ValidFile();
       for (int i = 0; i < 100; ++i) bytes.push_back(uint8_t(i));
       return bytes;
     },
     Expect::kOpens, "100 bytes"},
    {"AvixPartLoop",
     [] {
       std::vector<uint8_t> bytes = ValidFile();
       for (int i = 0; i < 1000; ++i) {
         // Each part has size 4, which covers the form type and nothing else. A reader that did
         // not step over the 8-byte part header as well could stay in one place.
         for (uint8_t b : Text(std::string("RIFF\x04\0\0\0AVIX", 12))) bytes.push_back(b);
       }
       return bytes;
     },
     Expect::kOpens, ""},
};

// Timing no movie has is damage: mended from the other headers where they
// give a timing, the stream's samples dropped where nothing does.
TEST(AviReaderTiming, LengthsNoMovieHasAreMendedAndSaid) {
  // strh of stream n: its scale 20 bytes and its rate 24 bytes into the payload.
  auto strh = [](const std::vector<uint8_t>& bytes, int n) {
    // Starting at -1 makes the first search begin at 0, and each further one starts a byte behind
    // the last match. The stream n has to exist. The result is the payload's position, which the
    // callers add field offsets to.
    int64_t at = -1;
    for (int k = 0; k <= n; ++k) at = test::FindFourCC(bytes, "strh", size_t(at + 1));
    return size_t(at + 8);
  };
  struct Case {
    const char* name;
    int stream;
    // Written to the main header's first field, the time per frame. 0 takes away that source, so
    // the reader has to fall back further.
    uint32_t scale, rate, avihMicroseconds;
    uint32_t wantScale, wantRate;  // 0, 0: the stream keeps no samples
  } cases[] = {
      {"a frame of 171,798,691 s, main header's frame time", 0, 0xFFFFFFFF, 25, 40000, 40000,
       1000000},
      {"a frame of 11 s, no main header frame time", 0, 11, 1, 0, 1, 25},
      {"an audio sample of years, from the wave format", 1, 0xFFFFFFFF, 1, 40000, 2, 0},
      {"a frame of 10 s is a movie's", 0, 10, 1, 0, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = ValidFile();
    StoreLE32(&bytes[strh(bytes, c.stream) + 20], c.scale);
    StoreLE32(&bytes[strh(bytes, c.stream) + 24], c.rate);
    StoreLE32(&bytes[size_t(test::FindFourCC(bytes, "avih")) + 8], c.avihMicroseconds);
    // The average bytes per second lie 8 bytes into the wave format, 16 from its FourCC. The
    // search begins at the audio stream's header so that the video's strf is not found. A wantRate
    // of 0 in the table stands for this value, giving the timing of a 2-byte sample.
    uint32_t avgBytes =
        LoadLE32(&bytes[size_t(test::FindFourCC(bytes, "strf", strh(bytes, 1))) + 16]);
    test::TempDir dir;
    auto reader = WriteAndOpen(dir, bytes);
    ASSERT_TRUE(reader);
    const AviStreamInfo& info = reader->Stream(size_t(c.stream)).info;
    EXPECT_EQ(info.scale, c.wantScale);
    EXPECT_EQ(info.rate, c.wantRate == 0 ? avgBytes : c.wantRate);
    // A changed scale marks the mended cases. The last case keeps 10 over 1, so for it the warning
    // has to be absent.
    bool mended = c.scale != c.wantScale;
    EXPECT_EQ(AnyWarningHas(*reader, "which no movie has; taken as scale"), mended)
        << Joined(reader->warnings());
    EXPECT_GT(reader->Stream(size_t(c.stream)).index.SampleCount(), 0);
  }
  // Thirty days of frames of a second are a movie's; a frame more is not.
  EXPECT_TRUE(PlausibleTiming(1, 1, 30 * 24 * 3600));
  // The limit is 2,592,000 s for the whole stream, and the value itself still passes.
  EXPECT_FALSE(PlausibleTiming(1, 1, 30 * 24 * 3600 + 1));
  EXPECT_TRUE(PlausibleTiming(0xFFFFFFFF, 0, 1));  // no rate: no time at all
}

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class AviReaderBadInput : public ::testing::TestWithParam<BadInputCase> {};

// A reader that opened must serve every sample or fail cleanly.
void ReadEverything(const AviReader& reader) {
  // The results of the reads are ignored on purpose, since a failed read is allowed here. What is
  // tested is that every call returns.
  for (size_t s = 0; s < reader.StreamCount(); ++s) {
    const AviStreamIndex& index = reader.Stream(s).index;
    // A damaged header can lead to a very large sample count; the cap keeps the time bounded.
    for (int64_t i = 0; i < std::min<int64_t>(index.SampleCount(), 2000); ++i) {
      int64_t bytes = 0, samples = 0;
      if (!reader.ReadSamples(s, i, 1, nullptr, 0, &bytes, &samples)) continue;
      // The size comes from a damaged file, so at most 1 MiB is allocated for it. A larger chunk
      // then takes the path for a buffer that is too small.
      std::vector<uint8_t> buffer(size_t(std::min<int64_t>(bytes, 1 << 20)));
      (void)reader.ReadSamples(s, i, 1, buffer.data(), buffer.size(), &bytes, &samples);
      std::vector<FileExtent> extents;
      (void)reader.SampleExtents(s, i, 3, extents);
    }
    // The length field has 32 bits, so a larger count is expected to stop at the highest value and
    // not to wrap.
    EXPECT_EQ(int64_t(reader.Stream(s).info.length),
              std::min<int64_t>(index.SampleCount(), std::numeric_limits<uint32_t>::max()));
  }
}

TEST_P(AviReaderBadInput, ErrorOrUsableReader) {
  const BadInputCase& c = GetParam();
  test::TempDir dir;
  std::string path = dir.File("bad.avi");
  test::WriteFileBytes(path, c.make());
  Result<std::shared_ptr<AviReader>> reader = AviReader::Open(path);
  if (c.expect == Expect::kError) {
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.message().find(c.text), std::string::npos) << reader.message();
    // The message has to name the file as well as the problem.
    EXPECT_NE(reader.message().find(path), std::string::npos) << reader.message();
    return;
  }
  ASSERT_TRUE(reader.ok()) << reader.message();
  EXPECT_TRUE(AnyWarningHas(**reader, c.text)) << Joined((*reader)->warnings());
  ReadEverything(**reader);
}

INSTANTIATE_TEST_SUITE_P(Inputs, AviReaderBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AviReaderDamage, EntryPastTheEndFailsWhenRead) {
  AviFixture f = MixedFixture();
  BuiltAvi built = BuildAvi(f);
  // The last idx1 entry (the last video frame) points far past the end.
  uint8_t* last = &built.bytes[built.bytes.size() - 16];
  // The index is the last thing in the file, so its last entry is the final 16 bytes, and the
  // offset is 8 bytes into it.
  StoreLE32(last + 8, 0x7FFFFFF0u);
  test::TempDir dir;
  auto reader = WriteAndOpen(dir, built.bytes);
  ASSERT_TRUE(reader);
  // The other entries still fit their chunks, so one bad entry is warned about and kept. The error
  // comes when that sample is asked for.
  EXPECT_FALSE(reader->indexRebuilt());
  EXPECT_TRUE(AnyWarningHas(*reader, "past the end")) << Joined(reader->warnings());
  std::vector<uint8_t> buffer(64);
  int64_t bytes = 0, samples = 0;
  Status s = reader->ReadSamples(0, 3, 1, buffer.data(), buffer.size(), &bytes, &samples);
  ASSERT_FALSE(s);
  uint64_t movi = uint64_t(test::FindFourCC(built.bytes, "movi"));
  // idx1 offsets count from the movi FourCC and point at the chunk header, so the payload in the
  // message is 8 bytes further on.
  EXPECT_NE(s.message().find("offset " + std::to_string(movi + 0x7FFFFFF0u + 8)), std::string::npos)
      << s.message();
  std::vector<FileExtent> extents;
  // Sample 2 is fine and sample 3 is not. The whole request fails and no extent is handed out for
  // the good one.
  Status e = reader->SampleExtents(0, 2, 2, extents);
  EXPECT_FALSE(e);
  EXPECT_NE(e.message().find("past the end of the file"), std::string::npos) << e.message();
  EXPECT_TRUE(extents.empty());
  EXPECT_TRUE(reader->ReadSamples(0, 2, 1, buffer.data(), buffer.size(), &bytes, &samples));
}

TEST(AviReaderDamage, NotAFile) {
  test::TempDir dir;
  // A directory exists and may even open on some systems, but it must not give a reader.
  EXPECT_FALSE(AviReader::Open(dir.path()).ok());
  Result<std::shared_ptr<AviReader>> missing = AviReader::Open(dir.File("missing.avi"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("missing.avi"), std::string::npos);
}

// Random bytes and random damage to real files: no crash, no hang.
TEST(AviReaderDamage, RandomDamage) {
  // The fixed seed makes a failing round come back at the next run.
  std::mt19937 random(1234);
  std::vector<std::vector<uint8_t>> seeds = {ValidFile(), BuildAvi(OpenDmlFixture()).bytes,
                                             test::ReadFileBytes(FfmpegFiles::Path("XvidMp3"))};
  test::TempDir dir;
  std::string path = dir.File("random.avi");
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
    // One round in ten uses up to 599 bytes of noise. With 12 bytes or more it gets an AVI header,
    // so that it passes the first check and the noise reaches the parser; the claimed size of
    // 65535 is larger than the data.
    if (round % 10 == 9) {
      bytes.resize(random() % 600);
      for (uint8_t& b : bytes) b = uint8_t(random());
      if (bytes.size() >= 12) std::memcpy(bytes.data(), "RIFF\xff\xff\0\0AVI ", 12);
    } else {
      int flips = 1 + int(random() % 8);
      for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = uint8_t(random());
      if (round % 3 == 0) bytes.resize(random() % bytes.size());
    }
    test::WriteFileBytes(path, bytes);
    Result<std::shared_ptr<AviReader>> reader = AviReader::Open(path);
    if (!reader.ok()) {
      EXPECT_FALSE(reader.message().empty());
      continue;
    }
    ++opened;
    ReadEverything(**reader);
  }
  // If nearly every file were refused, ReadEverything would hardly run and the test would show
  // little, so a share of the 300 rounds has to open.
  EXPECT_GT(opened, 50);
}

// ---------------------------------------------------------------------------
// A file over 1 GiB: ffmpeg goes OpenDML, with AVIX parts and ix## indexes.

TEST(AviReaderSlow, OpenDmlOverOneGiB) {
  test::TempDir dir;
  std::string path = dir.File("large.avi");
  // 1920x1080 at 24 bits is 6 220 800 bytes a frame: 180 frames make 1.12 GB.
  test::Ffmpeg(
      "-f lavfi -i color=c=blue:size=1920x1080:rate=25 -f lavfi -i "
      "sine=frequency=440:sample_rate=22050 -t 7.2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
      test::Quote(path));
  auto reader = OpenOrFail(path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->isOpenDml());
  EXPECT_FALSE(reader->indexRebuilt());
  EXPECT_TRUE(reader->warnings().empty()) << Joined(reader->warnings());
  // 180 frames are 1,119,744,000 bytes, above the 1,073,741,824 of 1 GiB, so offsets and parts
  // beyond the first are really used.
  EXPECT_GT(reader->file()->size(), uint64_t(1) << 30);
  EXPECT_EQ(reader->fileInfo().length, 180u);
  EXPECT_EQ(reader->Stream(0).index.SampleCount(), 180);
  EXPECT_EQ(reader->Stream(1).index.SampleCount(), 158760);  // 7.2 s at 22050 Hz
  ExpectMatchesProbe(*reader, path);

  // The last frame lies in the AVIX part; its bytes are the file's.
  const AviChunkRef& last = reader->Stream(0).index.Chunk(179);
  EXPECT_GT(last.offset, uint64_t(1) << 30);
  std::vector<uint8_t> frame(last.size);
  int64_t bytes = 0, samples = 0;
  ASSERT_TRUE(reader->ReadSamples(0, 179, 1, frame.data(), frame.size(), &bytes, &samples));
  std::vector<uint8_t> expected(last.size);
  // Read through the standard library at the index's offset, so the comparison does not depend on
  // the reader's own file access.
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(last.offset));
  in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size()));
  EXPECT_TRUE(frame == expected);
  // This is the sole owner, so the reader goes away here and releases the file, which some
  // platforms require before it can be deleted. `last` refers into the reader and must not be used
  // after this.
  reader.reset();
  EXPECT_TRUE(RemoveFile(path));
}

}  // namespace
}  // namespace zembrel
