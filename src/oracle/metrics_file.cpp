/*
 * Keeps the per-interval metrics of a LOW and a FAST encoding in a checksummed file and hands them
 * back only for the same movies and intervals. Writing builds the whole image in memory and
 * replaces the file. Reading checks the file's type and size before it allocates, then the
 * checksum, version, count and records; the outcome is damaged from the moment the file opens
 * until a later step changes it. ReadMetricsMovies takes a shorter path that needs only the head.
 */
#include "oracle/metrics_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "avi/byte_io.h"
#include "avi/file_io_temporary.h"
#include "oracle/fnv1a.h"

namespace zembrel {
namespace {

constexpr char kMagic[9] = "ZMBRMTRC";
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 88;
// Four 4-byte fields, two byte counts, two quality values and two encodings of 24 bytes: 16 + 16 +
// 16 + 48 = 96.
constexpr size_t kRecordBytes = 96;
constexpr size_t kChecksumBytes = 8;

// 10 intervals give 88 + 960 + 8 = 1056 bytes.
size_t FileBytes(size_t intervals) {
  return kHeaderBytes + intervals * kRecordBytes + kChecksumBytes;
}

void PutEncoding(ByteWriter& out, const EncodingMetrics& m) {
  out.F64(m.psnrSum);
  out.F64(m.psnrMin);
  out.F64(m.ssimSum);
}

EncodingMetrics GetEncoding(ByteReader& in) {
  EncodingMetrics m;
  m.psnrSum = in.F64();
  m.psnrMin = in.F64();
  m.ssimSum = in.F64();
  return m;
}

std::vector<uint8_t> Encode(const MetricsContents& contents) {
  std::vector<uint8_t> bytes;
  bytes.reserve(FileBytes(contents.intervals.size()));
  ByteWriter out(bytes);
  for (int i = 0; i < 8; ++i) out.U8(uint8_t(kMagic[i]));
  out.U32(kVersion);
  out.U32(uint32_t(contents.intervals.size()));
  for (const MovieIdentity& movie : contents.movies) PutMovieIdentity(out, movie);
  for (const MetricsRecord& r : contents.intervals) {
    out.I32(r.start);
    out.I32(r.end);
    out.I32(r.metrics.frames);
    // Fills the three ints up to 16 bytes, so the 8-byte fields after it start at multiples of 8;
    // GetRecord passes over it without a test.
    out.U32(0);
    out.U64(uint64_t(r.lowBytes));
    out.U64(uint64_t(r.fastBytes));
    out.F64(r.qualityLow);
    out.F64(r.qualityFast);
    PutEncoding(out, r.metrics.low);
    PutEncoding(out, r.metrics.fast);
  }
  out.U64(Fnv1aOf(bytes.data(), bytes.size()));
  return bytes;
}

// Values a measuring run can give: anything else is damage.
bool Plausible(const EncodingMetrics& m, int frames) {
  // NaN and infinity are refused. 250 frames allow an SSIM sum from -250 to 250, and 0 frames
  // allow only sums of 0.
  return std::isfinite(m.psnrSum) && m.psnrSum >= 0 && m.psnrSum <= kMaxPsnr * frames &&
         std::isfinite(m.psnrMin) && m.psnrMin >= 0 && m.psnrMin <= kMaxPsnr &&
         std::isfinite(m.ssimSum) && std::fabs(m.ssimSum) <= frames;
}

bool Plausible(const MetricsRecord& r) {
  // The length is taken in 64 bits so that damaged bounds cannot overflow. The quality values are
  // held to no range and need only be finite.
  return r.metrics.frames >= 0 && r.metrics.frames <= int64_t(r.end) - r.start && r.lowBytes >= 0 &&
         r.fastBytes >= 0 && std::isfinite(r.qualityLow) && std::isfinite(r.qualityFast) &&
         Plausible(r.metrics.low, r.metrics.frames) && Plausible(r.metrics.fast, r.metrics.frames);
}

std::array<MovieIdentity, 3> GetMovies(ByteReader& in) {
  std::array<MovieIdentity, 3> movies;
  for (MovieIdentity& movie : movies) movie = GetMovieIdentity(in);
  return movies;
}

MetricsRecord GetRecord(ByteReader& in) {
  MetricsRecord r;
  r.start = in.I32();
  r.end = in.I32();
  r.metrics.frames = in.I32();
  in.U32();
  r.lowBytes = int64_t(in.U64());
  r.fastBytes = int64_t(in.U64());
  r.qualityLow = in.F64();
  r.qualityFast = in.F64();
  r.metrics.low = GetEncoding(in);
  r.metrics.fast = GetEncoding(in);
  return r;
}

// Reads exactly `size` bytes from the start; false on any shortfall.
bool ReadExactly(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked, so a read of 1056 that stops at 1000 goes on with
    // 56 at offset 1000. A call interrupted by a signal is repeated; 0 means the file ended early
    // and fails.
    ssize_t n = ::pread(fd, data + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string MetricsFileName(const std::string& oracleFileName) {
  return oracleFileName + ".metrics";
}

Status WriteMetricsFile(const std::string& path, const MetricsContents& contents) {
  std::vector<uint8_t> bytes = Encode(contents);
  return WriteFileReplacing(path, std::string(bytes.begin(), bytes.end()));
}

bool SameMovies(const std::array<MovieIdentity, 3>& a, const std::array<MovieIdentity, 3>& b,
                bool originalKnown) {
  return a[kMetricsLow] == b[kMetricsLow] && a[kMetricsFast] == b[kMetricsFast] &&
         (!originalKnown || a[kMetricsOriginal] == b[kMetricsOriginal]);
}

std::optional<std::array<MovieIdentity, 3>> ReadMetricsMovies(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  uint8_t head[kHeaderBytes];
  bool read =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadExactly(fd, head, sizeof head);
  ::close(fd);
  // The size must fit the interval count the head gives; the checksum is not verified, as the
  // records are not read.
  if (!read || std::memcmp(head, kMagic, 8) != 0 || LoadLE32(head + 8) != kVersion ||
      uint64_t(info.st_size) != FileBytes(LoadLE32(head + 12))) {
    return std::nullopt;
  }
  ByteReader in(head + 16, kHeaderBytes - 16);
  return GetMovies(in);
}

MetricsFileRead ReadMetricsFile(const std::string& path, const std::array<MovieIdentity, 3>& movies,
                                bool originalKnown,
                                const std::vector<std::pair<int, int>>& bounds) {
  MetricsFileRead read;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Every failure to open counts as missing, not only an absent file.
  if (fd < 0) return read;
  struct stat info;
  size_t expected = FileBytes(bounds.size());
  read.outcome = MetricsReading::kDamaged;
  std::vector<uint8_t> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // Only what our own intervals call for is ever read.
    uint8_t head[16];
    bool whole = uint64_t(info.st_size) == expected;
    if (whole) {
      bytes.resize(expected);
      whole = ReadExactly(fd, bytes.data(), expected);
    } else if (ReadExactly(fd, head, sizeof head) && std::memcmp(head, kMagic, 8) == 0 &&
               LoadLE32(head + 8) == kVersion &&
               uint64_t(info.st_size) == FileBytes(LoadLE32(head + 12))) {
      read.outcome = MetricsReading::kOtherMovies;  // whole, for another division
    }
    // An empty buffer means there is nothing to parse; a whole file has at least 96 bytes, so the
    // two cannot be confused.
    if (!whole) bytes.clear();
  }
  ::close(fd);
  if (bytes.empty()) return read;

  size_t body = bytes.size() - kChecksumBytes;
  if (std::memcmp(bytes.data(), kMagic, 8) != 0 ||
      LoadLE64(bytes.data() + body) != Fnv1aOf(bytes.data(), body)) {
    return read;
  }
  ByteReader in(bytes.data(), body);
  in.Skip(8);
  if (in.U32() != kVersion || in.U32() != bounds.size()) return read;
  MetricsContents& contents = read.contents;
  contents.movies = GetMovies(in);
  contents.intervals.reserve(bounds.size());
  bool sameIntervals = true;
  for (size_t k = 0; k < bounds.size(); ++k) {
    MetricsRecord r = GetRecord(in);
    if (r.start != bounds[k].first || r.end != bounds[k].second) sameIntervals = false;
    // A record with other bounds is still checked, so damage outweighs a mere mismatch.
    if (!Plausible(r)) return read;
    contents.intervals.push_back(r);
  }
  if (in.failed()) return read;
  bool sameMovies = SameMovies(contents.movies, movies, originalKnown);
  read.outcome =
      sameMovies && sameIntervals ? MetricsReading::kUsable : MetricsReading::kOtherMovies;
  // Records were read straight into the result, so those of other movies or intervals are dropped
  // here.
  if (read.outcome != MetricsReading::kUsable) read.contents = {};
  return read;
}

}  // namespace zembrel
