#pragma once

// Copies chunk bytes from where the writer kept them (its spool, other files)
// into the output. A few windows of a few MB of the sources are mapped read-only
// and populated at once (one read-ahead per window, no page faults later), and
// the output writes the pieces straight from them, gathered with its own
// buffer of chunk headers: the kernel copies each byte once, from the source's
// cache into the output's, as `cp` does, with one write for hundreds of
// chunks. The windows do not grow with the file. Large pieces of other files
// are left to the kernel's file copy.
//
// Only the kernel reads the mapped bytes, so a source that another program
// shortens meanwhile makes the write fail instead of raising SIGBUS; one found
// shorter when a window is mapped is reported as such.

#include <cstdint>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/status.h"

namespace zembrel {

class AviSpool;

class ChunkCopier {
 public:
  explicit ChunkCopier(OutputFile& out);
  // Flushes the output first: it must not point into the windows once they are gone.
  ~ChunkCopier();
  ChunkCopier(const ChunkCopier&) = delete;
  ChunkCopier& operator=(const ChunkCopier&) = delete;

  Status FromSpool(const AviSpool& spool, uint64_t offset, uint64_t size);
  Status FromFile(const RandomAccessFile& file, uint64_t offset, uint64_t size);
  // Writes out what the output still reads from the windows.
  Status Finish();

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
  Result<Window*> FreeWindow();
  static void Unmap(Window& window);
  Status CopyByReading(const Source& source, uint64_t offset, uint64_t size);

  OutputFile& out_;
  std::vector<Window> windows_;
  uint64_t uses_ = 0;
  std::vector<uint8_t> readBuffer_;
};

}  // namespace zembrel
