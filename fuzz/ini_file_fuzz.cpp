// Any bytes read as a settings file give a store; writing that store and
// reading it back gives the same store, since a parsed key, value or section
// name never holds what would change the meaning of its line.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ini_file.h"

namespace {

// Scratch files in memory where possible: Write syncs every file.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/ini_fuzz-XXXXXX" : "/tmp/ini_fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static const bool cleanupRegistered = [] {
    std::atexit([] {
      unlink((folder + "/in.ini").c_str());
      unlink((folder + "/out.ini").c_str());
      rmdir(folder.c_str());
    });
    return true;
  }();
  (void)cleanupRegistered;
  return folder;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += size_t(n);
  }
  close(fd);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadEveryValueTyped(const zembrel::CIniFile& store) {
  for (const auto& [section, keys] : store.Sections()) {
    Check(!keys.empty());
    for (const auto& entry : keys) {
      int32_t number = 0;
      float real = 0;
      Check(store.GetInt(section, entry.first, number));
      Check(store.GetFloat(section, entry.first, real));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = ScratchFolder() + "/in.ini";
  const std::string output = ScratchFolder() + "/out.ini";
  WriteInput(input, data, size);

  zembrel::CIniFile first;
  Check(first.Read(input));
  Check(first.Sections() ==
        zembrel::ParseIniText(std::string(reinterpret_cast<const char*>(data), size)).Sections());
  ReadEveryValueTyped(first);

  Check(first.Write(output));
  zembrel::CIniFile second;
  Check(second.Read(output));
  Check(second.Sections() == first.Sections());
  return 0;
}
