#pragma once

// Copies chunk bytes from where the writer kept them (its spool, other files)
// into the output. Small pieces are copied straight from read-only mappings of
// their file into the output's buffer: one copy in memory and no system call
// per chunk, where reading into a buffer first took twice as long as `cp`. A
// few windows of a few MB are mapped at a time, so the mapped pages do not
// grow with the file. Large pieces of other files are left to the kernel.
//
// A file that shrinks while one of its windows is being copied raises SIGBUS;
// one found shorter when a window is mapped is reported as an error instead.

#include <cstdint>
#include <string>
#include <vector>

#include "media/file_io.h"
#include "media/status.h"

namespace zembrel {

class AviSpool;

class ChunkCopier {
 public:
  explicit ChunkCopier(OutputFile& out);
  ~ChunkCopier();
  ChunkCopier(const ChunkCopier&) = delete;
  ChunkCopier& operator=(const ChunkCopier&) = delete;

  Status FromSpool(const AviSpool& spool, uint64_t offset, uint64_t size);
  Status FromFile(const RandomAccessFile& file, uint64_t offset, uint64_t size);

 private:
  struct Source {
    int fd;
    uint64_t size;  // as known when the chunks were added
    const std::string& name;
  };
  struct Window {
    int fd = -1;
    uint64_t start = 0;
    uint64_t size = 0;
    const uint8_t* bytes = nullptr;
    uint64_t lastUse = 0;
  };

  Status Copy(const Source& source, uint64_t offset, uint64_t size);
  // The window holding `offset`; null bytes when the file cannot be mapped.
  Result<const Window*> WindowAt(const Source& source, uint64_t offset);
  static void Unmap(Window& window);
  Status CopyByReading(const Source& source, uint64_t offset, uint64_t size);

  OutputFile& out_;
  std::vector<Window> windows_;
  uint64_t uses_ = 0;
  std::vector<uint8_t> readBuffer_;
};

}  // namespace zembrel
