#pragma once

// Helpers of the oracle's tests: a host that records what the oracle tells the
// window, uncompressed AVI files with key frames of the test's choosing, and an
// independent decode of a movie by the ffmpeg command line.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "oracle/oracle_host.h"

namespace zembrel::test {

struct RecordedRow {
  const CAVIFile* movie = nullptr;
  bool isLow = false;
  int start = 0;
  int end = 0;
};

// Records every call in order, as one text each: "range 10000", "position 5000",
// "percent 50 %", "status Waiting!", "row LOW 0 12", "show 0", "delete rows",
// "message <caption>: <text>".
class RecordingOracleHost : public OracleHost {
 public:
  int GetRowCount() override { return int(rows.size()); }
  void DeleteAllRows() override;
  void SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) override;
  void ShowRow(int row) override;
  void SetProgressRange(int upper) override;
  void SetProgressPosition(int position) override;
  void SetStatusText(const std::string& text) override;
  void SetPercentText(const std::string& text) override;
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageButtons buttons) override;
  // Recorded as "media <text>", so that their order among the oracle's own
  // calls shows; each must come on the thread that made the host.
  void ShowMessage(const std::string& text, const std::string& caption) override;

  // "LOW 0-24, FAST 24-30"
  std::string RowsText() const;
  std::vector<int> Positions() const;
  std::vector<std::string> Messages() const;  // "<caption>: <text>"
  std::vector<std::string> Statuses() const;
  void Clear();

  std::vector<std::string> calls;
  std::vector<RecordedRow> rows;

 private:
  std::thread::id maker_ = std::this_thread::get_id();
  std::vector<std::string> WithPrefix(const std::string& prefix) const;
};

// An AVI with one uncompressed video stream: frame i holds frames[i] (rows
// bottom-up, each padded to 4 bytes) and is a key frame when keys[i] is set.
void WriteUncompressedAvi(const std::string& path, int width, int height, int bitCount,
                          const std::vector<std::vector<uint8_t>>& frames,
                          const std::vector<bool>& keys);

// Each frame of the movie's first video stream as ffmpeg decodes it to bgr24.
std::vector<std::vector<uint8_t>> DecodeBgr24WithFfmpeg(const std::string& path, int width,
                                                        int height);

// The frames ffprobe marks as key frames in the first video stream.
std::vector<int> ProbeKeyFrames(const std::string& path);

// The bytes of a file of doubles as the oracle writes them.
std::vector<uint8_t> DoublesToBytes(const std::vector<double>& values);
std::vector<double> BytesToDoubles(const std::vector<uint8_t>& bytes);

}  // namespace zembrel::test
