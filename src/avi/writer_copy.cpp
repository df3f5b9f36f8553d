/*
 * Copies byte ranges of the spool and of other files into an OutputFile. Ranges go through a small
 * set of mapped windows that the calls share, with pread as the fallback for sources that cannot
 * be mapped; big pieces of other files bypass the windows. The output may still hold pointers into
 * a window after a copy returns, so a window is unmapped only after a flush.
 */
#include "avi/writer_copy.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "avi/writer_spool.h"

namespace zembrel {
namespace {

// From this size on a piece of another file is left to the kernel's copy.
constexpr uint64_t kKernelCopyBytes = 256 << 10;
// Enough windows for two streams' cursors in each of two files.
constexpr size_t kWindowCount = 4;
// Window starts are multiples of this, which also meets mmap's demand for page-aligned offsets.
constexpr uint64_t kWindowBytes = 8 << 20;
constexpr size_t kReadBufferBytes = 128 << 10;

std::string Where(const std::string& name, uint64_t offset, uint64_t size) {
  return name + ": " + std::to_string(size) + " bytes at offset " + std::to_string(offset);
}

}  // namespace

ChunkCopier::ChunkCopier(OutputFile& out) : out_(out), windows_(kWindowCount) {}

// A failed flush stays with the output and shows at its next write or Close.
ChunkCopier::~ChunkCopier() {
  (void)Finish();
  // Comes after Finish, since the output may still point into these mappings.
  for (Window& w : windows_) Unmap(w);
}

Status ChunkCopier::Finish() { return out_.Flush(); }

// Resetting the record also sets lastUse to 0, so an unmapped slot is the first that FreeWindow
// picks.
void ChunkCopier::Unmap(Window& window) {
  if (window.bytes) ::munmap(const_cast<uint8_t*>(window.bytes), size_t(window.size));
  window = Window{};
}

Status ChunkCopier::FromSpool(const AviSpool& spool, uint64_t offset, uint64_t size) {
  return Copy(Source{spool.fd(), spool.size(), spool.name()}, offset, size);
}

Status ChunkCopier::FromFile(const RandomAccessFile& file, uint64_t offset, uint64_t size) {
  // A piece of exactly 256 KiB already takes this path; one byte less goes through a window.
  if (size >= kKernelCopyBytes) return out_.CopyFrom(file, offset, size);
  return Copy(Source{file.fd(), file.size(), file.path()}, offset, size);
}

Status ChunkCopier::Copy(const Source& source, uint64_t offset, uint64_t size) {
  if (offset > source.size || size > source.size - offset) {
    return Status::Error(Where(source.name, offset, size) + " lie past the end (" +
                         std::to_string(source.size) + " bytes)");
  }
  // Each round copies what one window covers. A range of 300 bytes starting 100 bytes before the 8
  // MiB mark takes 100 from the first window and 200 from the second.
  while (size > 0) {
    Result<const Window*> window = WindowAt(source, offset);
    if (!window) return window.status();
    const Window& w = **window;
    // Offset and size have advanced with the loop, so only the rest of the range is read.
    if (!w.bytes) return CopyByReading(source, offset, size);
    uint64_t n = std::min(size, w.start + w.size - offset);
    if (Status s = out_.WriteBorrowed(w.bytes + (offset - w.start), size_t(n)); !s) return s;
    offset += n;
    size -= n;
  }
  return Status::Ok();
}

Result<const ChunkCopier::Window*> ChunkCopier::WindowAt(const Source& source, uint64_t offset) {
  // Rounds down to a window start: offset 20 MiB falls in the window that begins at 16 MiB.
  uint64_t start = offset - offset % kWindowBytes;
  for (Window& w : windows_) {
    // The descriptor stands for the file, so a source has to stay open as long as the copier may
    // hold windows of it.
    if (w.fd == source.fd && w.start == start && w.bytes) {
      w.lastUse = ++uses_;
      return &w;
    }
  }
  Result<Window*> slot = FreeWindow();
  if (!slot) return slot.status();
  // The last window of a source is shorter: with 10 MiB in all, the one at 8 MiB covers 2 MiB.
  uint64_t size = std::min(kWindowBytes, source.size - start);
  struct stat st;
  if (::fstat(source.fd, &st) != 0) {
    return Status::Error("cannot read " + source.name + ": " + std::strerror(errno));
  }
  // Checked before mapping, because pages past the end of a file can be mapped but not read.
  if (uint64_t(st.st_size) < start + size) {
    return Status::Error(source.name + " has shrunk to " + std::to_string(st.st_size) +
                         " bytes since its chunks were added (it had " +
                         std::to_string(source.size) + ")");
  }
  void* bytes =
      ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED | MAP_POPULATE, source.fd, off_t(start));
  if (bytes == MAP_FAILED) return *slot;  // stays unmapped: read instead
  **slot = Window{source.fd, start, size, static_cast<const uint8_t*>(bytes), ++uses_};
  return *slot;
}

// The least recently used window, unmapped once the output no longer points into it.
Result<ChunkCopier::Window*> ChunkCopier::FreeWindow() {
  // Slots never used have lastUse 0 and so are taken before any mapped window is given up.
  Window* slot = &windows_[0];
  for (Window& w : windows_) {
    if (w.lastUse < slot->lastUse) slot = &w;
  }
  if (slot->bytes) {
    if (Status s = out_.Flush(); !s) return s;
  }
  Unmap(*slot);
  return slot;
}

// For files that cannot be mapped.
Status ChunkCopier::CopyByReading(const Source& source, uint64_t offset, uint64_t size) {
  readBuffer_.resize(kReadBufferBytes);
  while (size > 0) {
    size_t n = size_t(std::min<uint64_t>(size, readBuffer_.size()));
    ssize_t got = ::pread(source.fd, readBuffer_.data(), n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    // A count of 0 means the file ended early; errno says nothing then, so the message is chosen
    // by the count.
    if (got <= 0) {
      return Status::Error("reading " + Where(source.name, offset, n) +
                           " failed: " + (got == 0 ? "the file is shorter" : std::strerror(errno)));
    }
    // Write rather than WriteBorrowed, as the next round overwrites the buffer.
    if (Status s = out_.Write(readBuffer_.data(), size_t(got)); !s) return s;
    offset += uint64_t(got);
    size -= uint64_t(got);
  }
  return Status::Ok();
}

}  // namespace zembrel
