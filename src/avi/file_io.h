#pragma once

// Plain files under the AVI code: a read-only file for positioned reads that
// several threads may share, and a buffered output file that reports every
// failure (a full disk, a file size limit) instead of losing it and that
// appears under its name only once it is complete.

#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi/file_io_temporary.h"
#include "avi/status.h"

namespace zembrel {

class RandomAccessFile {
 public:
  // Only a regular file opens; a FIFO or a device is refused without
  // waiting for a writer.
  static Result<std::shared_ptr<RandomAccessFile>> Open(const std::string& path);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }
  int fd() const { return fd_; }

  // Reads exactly `size` bytes at `offset`; a short read is an error naming the
  // file and the offset. Safe to call from several threads at once.
  Status ReadAt(uint64_t offset, void* buffer, size_t size) const;
  // Reads up to `size` bytes; returns how many arrived (0 at or past the end).
  size_t ReadSome(uint64_t offset, void* buffer, size_t size) const;

 private:
  RandomAccessFile(std::string path, int fd, uint64_t size);
  std::string path_;
  int fd_;
  uint64_t size_;
};

class OutputFile {
 public:
  // A new file for `path` that replaces it only when Close succeeds; until
  // then `path` stays as it was, and a file dropped without Close leaves
  // nothing behind (see TemporaryFile).
  static Result<std::unique_ptr<OutputFile>> Create(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t position() const { return position_; }

  // Copies the bytes into the output's buffer.
  Status Write(const void* data, size_t size);
  // Writes the caller's bytes in place, gathered with the buffer at the next
  // flush: they must stay as they are until Flush() (or another call that
  // flushes: CopyFrom, WriteAt, Close) has returned.
  Status WriteBorrowed(const void* data, size_t size);
  // Writes out everything buffered or borrowed.
  Status Flush();
  // Copies bytes of another file to the end of this one, in the kernel where it can.
  Status CopyFrom(const RandomAccessFile& source, uint64_t offset, uint64_t size);
  // Overwrites bytes already written (headers patched at the end).
  Status WriteAt(uint64_t offset, const void* data, size_t size);
  // Flushes, closes and puts the file under its name; the file is complete on
  // disk only when this succeeds. With `sync`, also waits until the data is on
  // the disk.
  Status Close(bool sync = true);
  // Drops the file; `path` stays as it was.
  void Discard();

 private:
  OutputFile(std::string path, TemporaryFile file);
  Status Gather(const void* data, size_t size);
  Status Failure(const char* what, uint64_t at) const;

  std::string path_;
  TemporaryFile file_;
  int fd_;
  uint64_t position_ = 0;
  // Pending bytes, in file order: pieces of buffer_ and of borrowed memory.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  std::vector<struct iovec> pending_;
  uint64_t pendingBytes_ = 0;
  bool failed_ = false;
};

bool FileExists(const std::string& path);
Status RemoveFile(const std::string& path);
Status RenameFile(const std::string& from, const std::string& to);

// What makes two paths the same file: links and other spellings of one file
// share device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// None when nothing (or nothing that can be reached) has that name.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace zembrel
