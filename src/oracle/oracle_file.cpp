/*
 * Moves doubles between memory and a file as eight little-endian bytes each, through a buffered
 * stream. A regular file is written through a temporary one that Close commits; every other way
 * out goes through Discard, which gives the temporary up. Opening either way first discards
 * whatever was still open.
 */
#include "oracle/oracle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "avi/byte_io.h"

namespace zembrel {
namespace {

// The reason of a failure, as the messages word it.
Status Failure(int error) {
  // An error of 0 means that no system call failed and the data ran out.
  return Status::Error(error != 0 ? std::strerror(error) : "the file ends too early");
}

// A device or a FIFO of that name: written to, never replaced.
bool IsSpecial(const std::string& name) {
  struct stat info;
  // A name that does not exist is not special, so it takes the temporary route.
  return ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

OracleFile::~OracleFile() { Discard(); }

bool OracleFile::OpenForReading(const std::string& name) {
  if (file_) Discard();
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; it is cleared once the file
  // proves regular.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // A folder, a FIFO or a device of that name is no oracle file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return false;
  }
  reading_ = true;
  regular_ = true;
  length_ = int64_t(info.st_size);
  return true;
}

Status OracleFile::Create(const std::string& name) {
  if (file_) Discard();
  IgnoreFileSizeSignal();
  int fd = -1;
  regular_ = !IsSpecial(name);
  if (regular_) {
    int error = 0;
    Result<TemporaryFile> temporary = TemporaryFile::Create(name, &error);
    if (!temporary) return Failure(error);
    temporary_ = std::move(*temporary);
    // The stream gets its own descriptor, since fclose closes it while temporary_ still needs one
    // for the commit.
    fd = ::dup(temporary_->fd());
  } else {
    fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd >= 0) file_ = ::fdopen(fd, "wb");
  if (!file_) {
    // Saved first, because the cleanup calls below may change errno.
    int error = errno;
    if (fd >= 0) ::close(fd);
    Discard();
    return Failure(error);
  }
  reading_ = false;
  length_ = 0;
  return Status::Ok();
}

Result<double> OracleFile::ReadValue() {
  uint8_t bytes[8];
  if (!file_ || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes)
    return Failure(file_ && std::ferror(file_) ? errno : 0);
  uint64_t bits = LoadLE64(bytes);
  double value;
  // Copying the bits keeps the value exact, NaN and infinity included.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Status OracleFile::WriteValue(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  StoreLE64(bytes, bits);
  if (!file_ || std::fwrite(bytes, 1, sizeof bytes, file_) != sizeof bytes) return Failure(errno);
  return Status::Ok();
}

Status OracleFile::Flush() {
  if (file_ && std::fflush(file_) != 0) return Failure(errno);
  return Status::Ok();
}

Status OracleFile::Close() {
  if (!file_) return Status::Ok();
  bool wasWriting = !reading_;
  // fclose writes out what is still buffered, so a full disk may show only here; the commit must
  // wait for its result.
  int result = std::fclose(file_);
  int error = errno;
  file_ = nullptr;
  reading_ = false;
  if (!wasWriting) return Status::Ok();
  if (result != 0) {
    Discard();
    return Failure(error);
  }
  // A device or FIFO was written in place and has nothing to commit.
  if (!temporary_) return Status::Ok();
  Status committed = temporary_->Commit(true);
  temporary_.reset();
  return committed;
}

void OracleFile::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  reading_ = false;
  temporary_.reset();
}

}  // namespace zembrel
