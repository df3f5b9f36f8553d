#pragma once

// The oracle file on disk: a flat sequence of little-endian IEEE doubles, read
// from an existing file or written to a new one. Every failure is reported,
// its reason (strerror) as the message.

#include <cstdint>
#include <cstdio>
#include <string>

#include "avi/status.h"

namespace zembrel {

class OracleFile {
 public:
  OracleFile() = default;
  ~OracleFile();
  OracleFile(const OracleFile&) = delete;
  OracleFile& operator=(const OracleFile&) = delete;

  // Opens an existing regular file for reading; false when there is none that
  // can be read.
  bool OpenForReading(const std::string& name);
  // Creates the file, emptying one that exists, for writing.
  Status Create(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  bool IsReading() const { return reading_; }
  // False for a device or pipe of that name, which must never be deleted.
  bool IsRegularFile() const { return regular_; }
  // Length in bytes when opened (0 for a created file).
  int64_t Length() const { return length_; }

  Result<double> ReadValue();
  Status WriteValue(double value);
  // Pushes what was written so far to the file.
  Status Flush();
  Status Close();

 private:
  FILE* file_ = nullptr;
  bool reading_ = false;
  bool regular_ = false;
  int64_t length_ = 0;
};

}  // namespace zembrel
