#pragma once

// The fuzz input as a file the program can open by path: a memory file,
// reached through /proc/self/fd like any other path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zembrel::fuzz {

// The path of a memory file holding `data`, or "" when it cannot be made.
inline std::string InputAsFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("zembrel_fuzz_input", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return "";
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
    if (n <= 0) return "";
    done += size_t(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace zembrel::fuzz
