#include "oracle/movie_identity.h"

#include <sys/stat.h>

#include "media/cavi_file.h"
#include "oracle/oracle_movies.h"

namespace zembrel {
namespace {

// FNV-1a, 64 bits.
class Digest {
 public:
  void Add(uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001b3ull;
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

MovieIdentity IdentifyMovie(CAVIFile& movie) {
  MovieIdentity identity;
  CAVIStream* video = FirstVideoStream(movie);
  if (!video) return identity;
  struct stat info;
  if (::stat(movie.GetFileName().c_str(), &info) == 0) {
    identity.size = uint64_t(info.st_size);
    identity.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  }
  Digest digest;
  int length = video->GetLength();
  digest.Add(uint64_t(length));
  for (int f = 0; f < length; ++f) {
    digest.Add(uint64_t(video->GetRangeBytes(f, f + 1)));
    digest.Add(video->IsKeyFrame(f) ? 1 : 0);
  }
  identity.indexDigest = digest.value();
  return identity;
}

}  // namespace zembrel
