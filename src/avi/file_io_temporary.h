#pragma once

// Files that become visible only when they are complete. A new output is made
// beside its target without a name (O_TMPFILE) where the file system can, so
// that nothing of it outlives the program, not even a kill -9; elsewhere under
// a unique hidden name that is removed on every failure and when the program
// is interrupted (SIGINT, SIGTERM, SIGHUP) or exits. Commit gives the file the
// target's name in one rename, replacing the old file only then; each writer
// has a file of its own, so of two writers of one target the last to commit
// wins with a whole file.

#include <string>

#include "avi/status.h"

namespace zembrel {

// Past a file size limit the kernel sends SIGXFSZ, whose default action kills
// the process; ignored, the limit is an ordinary write error. Every writer of
// files calls this before its first write.
void IgnoreFileSizeSignal();

// Whether unnamed files are tried at all; off, every temporary file takes the
// named way. For tests of that way: it is what file systems without O_TMPFILE get.
void SetUnnamedTemporaryFiles(bool allowed);

// Whether a new file may replace `target`: it needs a file name, and what has
// that name now must be a regular file (or nothing) and not a device, a FIFO
// or a folder, which a rename would put the new file in place of.
Status CheckReplaceable(const std::string& target);

class TemporaryFile {
 public:
  // A file for `target`, in its folder (a rename cannot cross file systems);
  // refused unless CheckReplaceable. A failure's system error goes to `error`
  // for callers that word their own message.
  static Result<TemporaryFile> Create(const std::string& target, int* error = nullptr);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Drops the file unless it was committed.
  ~TemporaryFile();

  int fd() const { return fd_; }
  const std::string& target() const { return target_; }
  // The hidden name of a named file; empty for an unnamed one.
  const std::string& name() const { return name_; }

  // Closes the file and moves it under the target's name; with `sync`, waits
  // until data and name are on the disk. On failure nothing is left and the
  // target is as it was.
  Status Commit(bool sync);
  // Closes the file; nothing of it is left.
  void Discard();

 private:
  TemporaryFile(int fd, std::string target, std::string name);
  Status LinkUnnamed(std::string& linked);

  int fd_ = -1;
  std::string target_;
  std::string name_;
};

// A file that is never to have a name (a scratch file read back by the
// program): unnamed where the file system can, else named and removed at once.
// Returns its descriptor, open for reading and writing.
Result<int> CreateScratchFile(const std::string& folder);

// Replaces `path` with a file holding `bytes`, synced to the disk; the old file
// stays as it was unless the new one is whole.
Status WriteFileReplacing(const std::string& path, const std::string& bytes);

// The folder a path's file lies in ("." for a bare name), and its name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace zembrel
