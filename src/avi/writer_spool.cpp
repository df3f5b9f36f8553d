#include "avi/writer_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace zembrel {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

// Past a file size limit the kernel sends SIGXFSZ, whose default action kills
// the process; ignored, the limit is an ordinary write error.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

// A file without a name where the file system can make one; otherwise a named
// file unlinked at once.
int OpenAnonymous(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "/.zembrel-spool-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

}  // namespace

AviSpool::AviSpool(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  buffer_.reserve(kBufferBytes);
}

AviSpool::~AviSpool() { ::close(fd_); }

Result<std::unique_ptr<AviSpool>> AviSpool::Create(const std::string& folder,
                                                   const std::string& outputPath) {
  IgnoreFileSizeSignal();
  std::string name = "the spool file of " + outputPath + " in " + folder;
  int fd = OpenAnonymous(folder);
  if (fd < 0) return Status::Error("cannot create " + name + ": " + std::strerror(errno));
  return std::unique_ptr<AviSpool>(new AviSpool(fd, std::move(name)));
}

Status AviSpool::WriteOut(const uint8_t* data, size_t size, uint64_t at) {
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
  if (buffer_.size() + bytes.size() > kBufferBytes) {
    if (Status s = Flush(); !s) return s;
  }
  if (bytes.size() >= kBufferBytes) {
    if (Status s = WriteOut(bytes.data(), bytes.size(), at); !s) return s;
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  size_ += bytes.size();
  return at;
}

}  // namespace zembrel
