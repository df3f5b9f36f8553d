#include "oracle/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zembrel {
namespace {

Status Failure(const std::string& what) {
  return Status::Error(what + ": " + std::strerror(errno));
}

Status WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? Status::Error("cannot write: no room") : Failure("cannot write");
    done += size_t(n);
  }
  return Status::Ok();
}

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = mode_t(value);
    std::fclose(status);
  }
  return mask;
}

}  // namespace

Status ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes) {
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Failure("cannot create a file beside it");
  // mkstemp makes the file for its owner alone; a new file is made 0666 less
  // the umask.
  ::fchmod(fd, 0666 & ~CurrentUmask());
  Status written = WriteAll(fd, bytes);
  if (written && ::fsync(fd) != 0) written = Failure("cannot write");
  if (::close(fd) != 0 && written) written = Failure("cannot write");
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = Failure("cannot rename");
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace zembrel
