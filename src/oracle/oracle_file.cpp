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
  return Status::Error(error != 0 ? std::strerror(error) : "the file ends too early");
}

}  // namespace

OracleFile::~OracleFile() {
  if (file_) std::fclose(file_);
}

bool OracleFile::OpenForReading(const std::string& name) {
  if (file_) Close();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // A folder or a device of that name is no oracle file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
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
  if (file_) Close();
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failure(errno);
  struct stat info;
  regular_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    int error = errno;
    ::close(fd);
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
  int result = std::fclose(file_);
  int error = errno;
  file_ = nullptr;
  reading_ = false;
  // Only a written file can lose data on close.
  if (result != 0 && wasWriting) return Failure(error);
  return Status::Ok();
}

}  // namespace zembrel
