/*
 * Builds a movie's identity from its file's size and time and a digest over its video frames, and
 * stores it as three 8-byte fields that must be read in the order they are written.
 */
#include "oracle/movie_identity.h"

#include <sys/stat.h>

#include "avi/byte_io.h"
#include "media/cavi_file.h"
#include "oracle/fnv1a.h"
#include "oracle/oracle_movies.h"

namespace zembrel {

MovieIdentity IdentifyMovie(CAVIFile& movie) {
  MovieIdentity identity;
  CAVIStream* video = FirstVideoStream(movie);
  if (!video) return identity;
  struct stat info;
  // If stat fails, size and time stay 0 but the digest is still made.
  if (::stat(movie.GetFileName().c_str(), &info) == 0) {
    identity.size = uint64_t(info.st_size);
    identity.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  }
  Fnv1a digest;
  int length = video->GetLength();
  // The length goes first, then two values a frame, so 100 frames feed 201 values.
  digest.AddLE64(uint64_t(length));
  for (int f = 0; f < length; ++f) {
    digest.AddLE64(uint64_t(video->GetRangeBytes(f, f + 1)));
    digest.AddLE64(video->IsKeyFrame(f) ? 1 : 0);
  }
  identity.indexDigest = digest.value();
  return identity;
}

void PutMovieIdentity(ByteWriter& out, const MovieIdentity& movie) {
  out.U64(movie.size);
  out.I64(movie.modifiedNs);
  out.U64(movie.indexDigest);
}

MovieIdentity GetMovieIdentity(ByteReader& in) {
  MovieIdentity movie;
  movie.size = in.U64();
  movie.modifiedNs = in.I64();
  movie.indexDigest = in.U64();
  return movie;
}

}  // namespace zembrel
