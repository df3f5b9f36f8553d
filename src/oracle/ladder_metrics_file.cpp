/*
 * Packs a ladder measurement into one checksummed block of bytes and reads it back only if it fits
 * the movies and intervals asked for. The writer encodes everything in memory and replaces the
 * file with it. The reader goes from cheap tests to costly ones, from version and size to
 * checksum, identities and values, and returns at the first that fails with the outcome set by
 * then. Encoder, reader and size formula share one field order, so a change to one must be made in
 * all three.
 */
#include "oracle/ladder_metrics_file.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "avi/byte_io.h"
#include "avi/file_io.h"
#include "avi/file_io_temporary.h"
#include "oracle/fnv1a.h"

namespace zembrel {
namespace {

constexpr char kMagic[9] = "ZMBRLADR";
// Version 1 summed the absolute differences of the BGR bitmaps; 2 sums them on
// the luma planes, as the other values are.
constexpr uint32_t kVersion = 2;
// With at most 256 movies and a 32-bit interval count, FileBytes stays below 2^46, so its 64-bit
// sums cannot wrap.
constexpr uint32_t kMaxMovies = 256;
constexpr size_t kHeadBytes = 32;
constexpr size_t kIdentityBytes = 24;
constexpr size_t kIntervalBytes = 16;
constexpr size_t kValueBytes = 48;
constexpr size_t kChecksumBytes = 8;

// For 2 movies and 3 intervals this gives 32 + 3 * 24 + 3 * (16 + 2 * 48) + 8 = 448 bytes; the
// added identity is the original's.
uint64_t FileBytes(uint64_t movies, uint64_t intervals) {
  return kHeadBytes + (movies + 1) * kIdentityBytes +
         intervals * (kIntervalBytes + movies * kValueBytes) + kChecksumBytes;
}

std::vector<uint8_t> Encode(const LadderMetricsContents& contents) {
  const LadderMeasurement& measurement = contents.measurement;
  std::vector<uint8_t> bytes;
  bytes.reserve(FileBytes(contents.movies.size(), measurement.intervals.size()));
  ByteWriter out(bytes);
  for (int i = 0; i < 8; ++i) out.U8(uint8_t(kMagic[i]));
  out.U32(kVersion);
  out.U32(uint32_t(contents.movies.size()));
  out.U32(uint32_t(measurement.intervals.size()));
  out.U32(0);
  out.I64(measurement.lumaPixels);
  for (const MovieIdentity& movie : contents.movies) PutMovieIdentity(out, movie);
  PutMovieIdentity(out, contents.original);
  for (const LadderIntervalValues& interval : measurement.intervals) {
    out.I32(interval.start);
    out.I32(interval.end);
    out.I32(interval.frames);
    out.U32(0);
    for (const LadderMovieValues& v : interval.movies) {
      out.I64(v.bytes);
      out.I64(v.sad);
      out.F64(v.psnrSum);
      out.F64(v.psnrMin);
      out.F64(v.ssimSum);
      out.U64(v.squares);
    }
  }
  // The digest is computed before U64 appends it, so it covers everything but itself.
  out.U64(Fnv1aOf(bytes.data(), bytes.size()));
  return bytes;
}

// Values a measuring run can give: anything else is damage.
bool Plausible(const LadderMovieValues& v, int frames, int64_t lumaPixels) {
  // The bounds are formed as doubles because 65025 * pixels * frames can exceed 64 bits. With 0
  // frames the PSNR, SSIM and error sums must be 0, while the minimum may stay at the cap. SSIM
  // can be negative, so its absolute value is tested.
  double frameCount = frames;
  return v.bytes >= 0 && v.sad >= 0 && std::isfinite(v.psnrSum) && v.psnrSum >= 0 &&
         v.psnrSum <= kMaxPsnr * frameCount && std::isfinite(v.psnrMin) && v.psnrMin >= 0 &&
         v.psnrMin <= kMaxPsnr && std::isfinite(v.ssimSum) && std::fabs(v.ssimSum) <= frameCount &&
         double(v.squares) <= 65025.0 * double(lumaPixels) * frameCount &&
         double(v.sad) <= 255.0 * double(lumaPixels) * frameCount;
}

bool GetInterval(ByteReader& in, size_t movies, int64_t lumaPixels,
                 LadderIntervalValues& interval) {
  interval.start = in.I32();
  interval.end = in.I32();
  interval.frames = in.I32();
  in.U32();
  // Widened to 64 bits since damaged bounds could overflow an int: end 2147483647 and start -1
  // give 2147483648. An end before the start leaves no frame count that passes.
  if (interval.frames < 0 || interval.frames > int64_t(interval.end) - interval.start) return false;
  interval.movies.resize(movies);
  for (LadderMovieValues& v : interval.movies) {
    v.bytes = in.I64();
    v.sad = in.I64();
    v.psnrSum = in.F64();
    v.psnrMin = in.F64();
    v.ssimSum = in.F64();
    v.squares = in.U64();
    if (!Plausible(v, interval.frames, lumaPixels)) return false;
  }
  return !in.failed();
}

// A whole file of the right kind but for another set of movies or intervals.
bool OtherLadderFile(const RandomAccessFile& file) {
  // The size is held against the file's own counts, so 3 movies and 10 intervals need 1736 bytes.
  // The checksum is not looked at.
  uint8_t head[20];
  if (file.size() < sizeof head || !file.ReadAt(0, head, sizeof head)) return false;
  uint32_t movies = LoadLE32(head + 12);
  return std::memcmp(head, kMagic, 8) == 0 && LoadLE32(head + 8) == kVersion && movies >= 1 &&
         movies <= kMaxMovies && file.size() == FileBytes(movies, LoadLE32(head + 16));
}

// A file of ours of an earlier version, whose values were measured otherwise:
// measured again, as if there were none.
bool EarlierVersion(const RandomAccessFile& file) {
  uint8_t head[12];
  if (file.size() < sizeof head || !file.ReadAt(0, head, sizeof head)) return false;
  // A later version is not caught here and ends up as damaged in the reader.
  uint32_t version = LoadLE32(head + 8);
  return std::memcmp(head, kMagic, 8) == 0 && version >= 1 && version < kVersion;
}

}  // namespace

Status WriteLadderMetricsFile(const std::string& path, const LadderMetricsContents& contents) {
  std::vector<uint8_t> bytes = Encode(contents);
  return WriteFileReplacing(path, std::string(bytes.begin(), bytes.end()));
}

LadderMetricsRead ReadLadderMetricsFile(const std::string& path,
                                        const std::vector<MovieIdentity>& movies,
                                        const MovieIdentity& original,
                                        const std::vector<std::pair<int, int>>& bounds) {
  LadderMetricsRead read;
  if (!FileExists(path)) return read;
  read.outcome = MetricsReading::kDamaged;
  Result<std::shared_ptr<RandomAccessFile>> file = RandomAccessFile::Open(path);
  if (!file || movies.empty() || movies.size() > kMaxMovies) return read;
  // Tested before the size, because an older file of another size would otherwise be reported as
  // damaged.
  if (EarlierVersion(**file)) {
    read.outcome = MetricsReading::kMissing;
    return read;
  }
  // Only what our own movies and intervals call for is ever read.
  uint64_t expected = FileBytes(movies.size(), bounds.size());
  if ((*file)->size() != expected) {
    if (OtherLadderFile(**file)) read.outcome = MetricsReading::kOtherMovies;
    return read;
  }
  std::vector<uint8_t> bytes(expected);
  if (!(*file)->ReadAt(0, bytes.data(), bytes.size())) return read;

  size_t body = bytes.size() - kChecksumBytes;
  if (std::memcmp(bytes.data(), kMagic, 8) != 0 ||
      LoadLE64(bytes.data() + body) != Fnv1aOf(bytes.data(), body)) {
    return read;
  }
  ByteReader in(bytes.data(), body);
  in.Skip(8);
  // Each call takes the next field, so the order of these tests is the order of the file.
  if (in.U32() != kVersion || in.U32() != movies.size() || in.U32() != bounds.size()) return read;
  in.U32();
  LadderMeasurement measurement;
  measurement.lumaPixels = in.I64();
  if (measurement.lumaPixels < 0 || measurement.lumaPixels > (int64_t(1) << 32)) return read;
  bool sameMovies = true;
  // The identity is read on the left of && so that an earlier mismatch does not skip the read;
  // otherwise the fields after it would be taken from the wrong offset.
  for (const MovieIdentity& movie : movies)
    sameMovies = GetMovieIdentity(in) == movie && sameMovies;
  sameMovies = GetMovieIdentity(in) == original && sameMovies;
  bool sameIntervals = true;
  measurement.intervals.resize(bounds.size());
  for (size_t k = 0; k < bounds.size(); ++k) {
    LadderIntervalValues& interval = measurement.intervals[k];
    // Implausible values end the reading as damaged even after a mismatch, so other bounds only
    // clear a flag and the loop goes on.
    if (!GetInterval(in, movies.size(), measurement.lumaPixels, interval)) return read;
    if (interval.start != bounds[k].first || interval.end != bounds[k].second)
      sameIntervals = false;
  }
  if (in.failed()) return read;
  read.outcome =
      sameMovies && sameIntervals ? MetricsReading::kUsable : MetricsReading::kOtherMovies;
  if (read.outcome == MetricsReading::kUsable) read.measurement = std::move(measurement);
  return read;
}

}  // namespace zembrel
