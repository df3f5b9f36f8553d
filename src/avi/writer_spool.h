#pragma once

// The file that holds appended chunk bytes until Close lays them out. It lives
// in the output's folder, so a full disk there shows while appending, and it
// has no name, so nothing of it outlives the writer, not even after a crash.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avi/status.h"

namespace zembrel {

class AviSpool {
 public:
  // `outputPath` only names the spool in messages.
  static Result<std::unique_ptr<AviSpool>> Create(const std::string& folder,
                                                  const std::string& outputPath);
  ~AviSpool();
  AviSpool(const AviSpool&) = delete;
  AviSpool& operator=(const AviSpool&) = delete;

  // Appends bytes (buffered); returns the offset where they start. A failed
  // write fails this and every later call.
  Result<uint64_t> Append(std::span<const uint8_t> bytes);
  // Writes out the buffer, so that reads through fd() see every byte.
  Status Flush();

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  // "the spool file of OUTPUT in FOLDER", for messages.
  const std::string& name() const { return name_; }
  bool failed() const { return failed_; }
  // Once failed: the write that failed, where and why.
  Status Failure() const { return Status::Error(failure_ + " (earlier)"); }

 private:
  AviSpool(int fd, std::string name);
  Status WriteOut(const uint8_t* data, size_t size, uint64_t at);

  int fd_;
  std::string name_;
  uint64_t size_ = 0;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace zembrel
