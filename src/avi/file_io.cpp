/*
 * Reads regular files at given offsets and builds output files from copied, borrowed and
 * kernel-copied bytes. Write places bytes in the buffer and WriteBorrowed keeps the caller's
 * pointer; both go through Gather, which queues pieces in file order until Flush issues them as
 * vectored writes. position_ counts queued bytes too, so the written part ends at position_ minus
 * pendingBytes_. A large CopyFrom and WriteAt write straight to the descriptor, so they flush
 * first. A failed output write sets failed_, after which Close discards the temporary file instead
 * of committing it.
 */
#include "avi/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace zembrel {
namespace {

// Capacity of the copy buffer, and also the number of pending bytes at which WriteBorrowed
// flushes.
constexpr size_t kOutputBufferBytes = 4 << 20;
// Pieces gathered into one write before it is issued.
constexpr size_t kPendingPieces = 1024;

std::string ErrnoText(int error) { return std::strerror(error); }

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  return "is a device or other special file, not a regular file";
}

}  // namespace

RandomAccessFile::RandomAccessFile(std::string path, int fd, uint64_t size)
    : path_(std::move(path)), fd_(fd), size_(size) {}

RandomAccessFile::~RandomAccessFile() { ::close(fd_); }

// Opened without blocking, so that a FIFO does not wait for a writer before
// its type is seen; for a regular file the flag changes nothing.
Result<std::shared_ptr<RandomAccessFile>> RandomAccessFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::Error("cannot open " + path + ": " + ErrnoText(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the cause is kept first.
    int error = errno;
    ::close(fd);
    return Status::Error("cannot open " + path + ": " + ErrnoText(error));
  }
  // The type comes from the open descriptor, so it describes the very file that will be read, even
  // if the path is renamed meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Error("cannot open " + path + ": it " + KindOf(st.st_mode));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The constructor is private, out of reach of make_shared; from here on the object owns fd and
  // closes it.
  return std::shared_ptr<RandomAccessFile>(new RandomAccessFile(path, fd, uint64_t(st.st_size)));
}

// pread takes its own offset and leaves the descriptor's alone, which is what lets threads share
// fd_. An error and the end of the file both end the loop, so the result is just the count that
// arrived before either.
size_t RandomAccessFile::ReadSome(uint64_t offset, void* buffer, size_t size) const {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

Status RandomAccessFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  // Testing offset first keeps the subtraction from wrapping, and offset + size, which could
  // overflow, is never formed. With size_ 100, 20 bytes at offset 90 fail because 20 > 10.
  if (offset > size_ || size > size_ - offset) {
    return Status::Error(path_ + ": " + std::to_string(size) + " bytes at offset " +
                         std::to_string(offset) + " lie past the end of the file (" +
                         std::to_string(size_) + " bytes)");
  }
  size_t got = ReadSome(offset, buffer, size);
  if (got != size) {
    return Status::Error(path_ + ": read of " + std::to_string(size) + " bytes at offset " +
                         std::to_string(offset) + " failed: " + ErrnoText(errno));
  }
  return Status::Ok();
}

// file_ is declared before fd_, so it already holds the descriptor when fd_ copies it. fd_ is only
// a copy: file_ stays the owner and does the closing.
OutputFile::OutputFile(std::string path, TemporaryFile file)
    : path_(std::move(path)),
      file_(std::move(file)),
      fd_(file_.fd()),
      buffer_(std::make_unique<uint8_t[]>(kOutputBufferBytes)) {
  pending_.reserve(kPendingPieces);
}

// Pending bytes are not flushed here; file_ drops the temporary file if it was not committed.
OutputFile::~OutputFile() = default;

Result<std::unique_ptr<OutputFile>> OutputFile::Create(const std::string& path) {
  Result<TemporaryFile> file = TemporaryFile::Create(path);
  if (!file) return file.status();
  return std::unique_ptr<OutputFile>(new OutputFile(path, std::move(*file)));
}

// Reads errno, so it has to follow the failing call directly, or errno has to be set by hand
// first.
Status OutputFile::Failure(const char* what, uint64_t at) const {
  return Status::Error(std::string(what) + " " + path_ + " failed at byte " + std::to_string(at) +
                       ": " + ErrnoText(errno));
}

Status OutputFile::Flush() {
  if (failed_) return Status::Error("writing " + path_ + " failed earlier");
  // File offset of the first pending byte: with position_ 1000 and 300 bytes pending, writing
  // starts at 700.
  uint64_t at = position_ - pendingBytes_;
  size_t first = 0;
  while (first < pending_.size()) {
    // pwritev refuses more than IOV_MAX pieces in one call, so a longer queue takes several
    // rounds.
    int count = int(std::min<size_t>(pending_.size() - first, IOV_MAX));
    ssize_t n = ::pwritev(fd_, &pending_[first], count, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EFAULT) {
      // Borrowed bytes are mapped from another file, which someone has shortened.
      failed_ = true;
      return Status::Error("writing " + path_ + " failed at byte " + std::to_string(at) +
                           ": a file being copied from was shortened meanwhile");
    }
    if (n <= 0) {
      // A return of 0 sets no errno, and Failure would otherwise report a stale one.
      if (n == 0) errno = ENOSPC;
      failed_ = true;
      return Failure("writing", at);
    }
    at += uint64_t(n);
    // Step over what was written; a short write leaves the rest of a piece.
    for (size_t left = size_t(n); left > 0;) {
      // With pieces of 100 and 50 bytes and n = 120, the first is used up and the second moves on
      // by 20, leaving 30 for the next round.
      iovec& piece = pending_[first];
      size_t step = std::min(left, piece.iov_len);
      piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + step;
      piece.iov_len -= step;
      left -= step;
      if (piece.iov_len == 0) ++first;
    }
    while (first < pending_.size() && pending_[first].iov_len == 0) ++first;
  }
  // Only now may buffer_ be filled from its start again and borrowed memory be released by its
  // owner.
  pending_.clear();
  pendingBytes_ = 0;
  buffered_ = 0;
  return Status::Ok();
}

Status OutputFile::Gather(const void* data, size_t size) {
  // An empty piece alone in the queue would make pwritev return 0, which Flush takes for a full
  // disk.
  if (size == 0) return Status::Ok();
  if (!pending_.empty()) {
    iovec& last = pending_.back();
    // Bytes that directly follow the last piece in memory extend it. Three Writes of 10 bytes in a
    // row thus make one piece of 30 and use up one entry of the queue.
    if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == data) {
      last.iov_len += size;
      pendingBytes_ += size;
      position_ += size;
      return Status::Ok();
    }
  }
  // iovec has no const pointer; pwritev only reads through it.
  pending_.push_back(iovec{const_cast<void*>(data), size});
  pendingBytes_ += size;
  position_ += size;
  if (pending_.size() >= kPendingPieces) return Flush();
  return Status::Ok();
}

Status OutputFile::Write(const void* data, size_t size) {
  if (failed_) return Status::Error("writing " + path_ + " failed earlier");
  auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Pending pieces point into buffer_, so a full buffer must be written out before its start is
    // used again.
    if (buffered_ == kOutputBufferBytes) {
      if (Status s = Flush(); !s) return s;
    }
    size_t n = std::min(size, kOutputBufferBytes - buffered_);
    uint8_t* at = buffer_.get() + buffered_;
    std::memcpy(at, bytes, n);
    // Counted before Gather, because a flush in there resets buffered_ to 0; adding n afterwards
    // would leave a gap of n bytes in the fresh buffer.
    buffered_ += n;
    if (Status s = Gather(at, n); !s) return s;  // a flush here empties the buffer
    bytes += n;
    size -= n;
  }
  return Status::Ok();
}

Status OutputFile::WriteBorrowed(const void* data, size_t size) {
  if (failed_) return Status::Error("writing " + path_ + " failed earlier");
  if (Status s = Gather(data, size); !s) return s;
  // Borrowed bytes take no room in buffer_, so the full-buffer test in Write never sees them; this
  // bounds them instead.
  if (pendingBytes_ >= kOutputBufferBytes) return Flush();
  return Status::Ok();
}

Status OutputFile::CopyFrom(const RandomAccessFile& source, uint64_t offset, uint64_t size) {
  if (failed_) return Status::Error("writing " + path_ + " failed earlier");
  if (offset > source.size() || size > source.size() - offset) {
    return Status::Error(source.path() + ": " + std::to_string(size) + " bytes at offset " +
                         std::to_string(offset) + " lie past the end of the file");
  }
  // Small pieces go through the buffer; large ones are copied by the kernel.
  if (size < (256u << 10)) {
    uint8_t chunk[64 << 10];
    while (size > 0) {
      // 100000 bytes go as 65536 and then 34464.
      size_t n = size < sizeof(chunk) ? size_t(size) : sizeof(chunk);
      if (Status s = source.ReadAt(offset, chunk, n); !s) return s;
      if (Status s = Write(chunk, n); !s) return s;
      offset += n;
      size -= n;
    }
    return Status::Ok();
  }
  // The kernel copy writes at position_, so everything queued before that point has to be in the
  // file first.
  if (Status s = Flush(); !s) return s;
  off_t in = off_t(offset);
  off_t out = off_t(position_);
  while (size > 0) {
    ssize_t n = ::copy_file_range(source.fd(), &in, fd_, &out, size_t(size), 0);
    if (n < 0 && errno == EINTR) continue;
    // This can also come after some rounds succeeded: in, size and position_ are already advanced,
    // so the fallback goes on from the same byte.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // No kernel copy between these files: fall back to reading and writing.
      std::vector<uint8_t> chunk(1 << 20);
      while (size > 0) {
        size_t m = size < chunk.size() ? size_t(size) : chunk.size();
        if (Status s = source.ReadAt(uint64_t(in), chunk.data(), m); !s) return s;
        if (Status s = Write(chunk.data(), m); !s) return s;
        in += off_t(m);
        size -= m;
      }
      return Status::Ok();
    }
    if (n <= 0) {
      // The range was checked against the size taken at opening, so 0 means that the source has
      // since become shorter.
      if (n == 0) errno = EIO;
      failed_ = true;
      return Failure("copying into", position_);
    }
    size -= uint64_t(n);
    position_ += uint64_t(n);
  }
  return Status::Ok();
}

Status OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (failed_) return Status::Error("writing " + path_ + " failed earlier");
  // Otherwise a queued older version of these bytes would be written later, over the new ones.
  // position_ stays put, so appending goes on at the end.
  if (Status s = Flush(); !s) return s;
  size_t done = 0;
  auto* bytes = static_cast<const uint8_t*>(data);
  while (done < size) {
    ssize_t n = ::pwrite(fd_, bytes + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return Failure("writing", offset + done);
    }
    done += size_t(n);
  }
  return Status::Ok();
}

Status OutputFile::Close(bool sync) {
  if (fd_ < 0) return Status::Error("writing " + path_ + ": the file is closed");
  Status s = failed_ ? Status::Error("writing " + path_ + " failed earlier") : Flush();
  // Commit or Discard closes the descriptor through file_; clearing the copy makes a second Close
  // an error.
  fd_ = -1;
  if (!s) {
    file_.Discard();
    return s;
  }
  return file_.Commit(sync);
}

void OutputFile::Discard() {
  fd_ = -1;
  file_.Discard();
}

// stat follows links, so a dangling link counts as absent, as does a path that cannot be reached.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A file that is already gone counts as deleted.
Status RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Status::Error("cannot delete " + path + ": " + ErrnoText(errno));
  }
  return Status::Ok();
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link and its target give the same identity.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// An existing file at `to` is replaced; across file systems the rename fails.
Status RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Status::Error("cannot rename " + from + " to " + to + ": " + ErrnoText(errno));
  }
  return Status::Ok();
}

}  // namespace zembrel
