/*
 * Collects appended bytes in a 1 MiB buffer and writes them to a scratch file at explicit offsets.
 * `size_` counts written and buffered bytes together, so the buffer's place in the file is always
 * `size_` minus its length.
 */
#include "avi/writer_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "avi/file_io_temporary.h"

namespace zembrel {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

}  // namespace

AviSpool::AviSpool(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  buffer_.reserve(kBufferBytes);
}

AviSpool::~AviSpool() { ::close(fd_); }

Result<std::unique_ptr<AviSpool>> AviSpool::Create(const std::string& folder,
                                                   const std::string& outputPath) {
  std::string name = "the spool file of " + outputPath + " in " + folder;
  Result<int> fd = CreateScratchFile(folder);
  if (!fd) return Status::Error("cannot create " + name + ": " + fd.message());
  return std::unique_ptr<AviSpool>(new AviSpool(*fd, std::move(name)));
}

Status AviSpool::WriteOut(const uint8_t* data, size_t size, uint64_t at) {
  // A write may take fewer bytes than asked, so the loop goes on from there. A result of 0 sets no
  // errno and is reported as a full disk.
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      failed_ = true;
      failure_ = "writing " + name_ + " failed at byte " + std::to_string(at + done) + ": " +
                 std::strerror(errno);
      return Status::Error(failure_);
    }
    done += size_t(n);
  }
  return Status::Ok();
}

Status AviSpool::Flush() {
  if (failed_) return Failure();
  Status s = WriteOut(buffer_.data(), buffer_.size(), size_ - buffer_.size());
  buffer_.clear();
  return s;
}

Result<uint64_t> AviSpool::Append(std::span<const uint8_t> bytes) {
  if (failed_) return Failure();
  uint64_t at = size_;
  // Flushing first keeps the file in order: with 1000000 bytes buffered, 100000 more exceed
  // 1048576, so the old ones go out before the new ones are buffered. A run of buffer size or more
  // finds the buffer empty and is written directly.
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (Status s = Flush(); !s) return s;
  }
  if (bytes.size() >= kBufferBytes) {
    if (Status s = WriteOut(bytes.data(), bytes.size(), at); !s) return s;
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  // Advanced last, because Flush above still needs the size without the new bytes.
  size_ += bytes.size();
  return at;
}

}  // namespace zembrel
