#pragma once

// The oracle file on disk: a flat sequence of little-endian IEEE doubles, read
// from an existing file or written to a new one. A new file is written beside
// its name and takes the name only when Close succeeds, so a failed or killed
// run leaves any old file as it was and never a short one. Every failure is
// reported, its reason (strerror) as the message.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "avi/file_io_temporary.h"
#include "avi/status.h"

namespace zembrel {

class OracleFile {
 public:
  OracleFile() = default;
  ~OracleFile();
  OracleFile(const OracleFile&) = delete;
  OracleFile& operator=(const OracleFile&) = delete;

  // Opens an existing regular file for reading; false when there is none that
  // can be read. A FIFO or a device is not waited for.
  bool OpenForReading(const std::string& name);
  // A new file to write; an existing one of that name stays until Close. A
  // device or a FIFO of that name (/dev/null) is written to in place, and a
  // FIFO without a reader is not waited for.
  Status Create(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  bool IsReading() const { return reading_; }
  // False for a device or FIFO of that name, which is written in place.
  bool IsRegularFile() const { return regular_; }
  // Length in bytes when opened (0 for a created file).
  int64_t Length() const { return length_; }

  Result<double> ReadValue();
  Status WriteValue(double value);
  // Pushes what was written so far to the file.
  Status Flush();
  // A written file takes its name here, once everything reached the disk.
  Status Close();
  // Drops a file being written: its name keeps what it had.
  void Discard();

 private:
  FILE* file_ = nullptr;
  std::optional<TemporaryFile> temporary_;
  bool reading_ = false;
  bool regular_ = false;
  int64_t length_ = 0;
};

}  // namespace zembrel
