#pragma once

// Which movie a cached measurement belongs to: its file's size and
// modification time, and a digest of its video index (every frame's stored
// size and key flag), so that a movie encoded again under the same name is
// told apart even when its size and time happen to agree.

#include <cstdint>

namespace zembrel {

class ByteReader;
class ByteWriter;
class CAVIFile;

struct MovieIdentity {
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t indexDigest = 0;
  bool operator==(const MovieIdentity&) const = default;
};

// The identity of an open movie; all zero when it is not open.
MovieIdentity IdentifyMovie(CAVIFile& movie);

// An identity as the metrics files keep it, 24 bytes: size u64, modification
// time in ns i64, index digest u64.
void PutMovieIdentity(ByteWriter& out, const MovieIdentity& movie);
MovieIdentity GetMovieIdentity(ByteReader& in);

}  // namespace zembrel
