#pragma once

// The encoding list: rows of six texts, each an interval of frames taken from
// the LOW or the FAST movie. The window shows this model and the command line
// prints it, so both read the same rows; the final writer, the project file and
// the oracle work on the texts.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zembrel {

class CAVIFile;

enum EncodingColumn {
  kColumnStartFrame = 0,
  kColumnEndFrame = 1,
  kColumnTimeInterval = 2,
  kColumnEncoding = 3,
  kColumnVideoSize = 4,
  kColumnAudioSize = 5,
  kColumnCount = 6,
};

// Column titles as the window shows them.
const std::array<std::string, kColumnCount>& EncodingColumnTitles();

using EncodingRow = std::array<std::string, kColumnCount>;

class EncodingList {
 public:
  int RowCount() const { return int(rows_.size()); }
  const EncodingRow& Row(int row) const { return rows_[size_t(row)]; }
  // The empty text for a row or column that does not exist.
  std::string Cell(int row, int column) const;

  // Inserts keeping the rows sorted by the Start Frame text (compared as text);
  // a row whose start equals an existing one goes after it. Returns its index.
  int Insert(EncodingRow row);
  // Inserts all, in O(n log n), where one Insert after the other would put them.
  void InsertAll(std::vector<EncodingRow> rows);
  // Overwrites the cells of an existing row in place (no re-sorting).
  void Replace(int row, EncodingRow cells);
  void DeleteRow(int row);
  void DeleteAll() { rows_.clear(); }

 private:
  std::vector<EncodingRow> rows_;
};

// The cells of a row for frames start .. end-1 of `movie`; none when
// end - start < 1 or the movie has no video stream (not open).
// Without `videoSize` the Video Buffer Size cell is left for the caller.
std::optional<EncodingRow> BuildEncodingRow(CAVIFile& movie, bool isLow, int start, int end,
                                            bool videoSize = true);
// BuildEncodingRow for many rows of one movie: the video sizes come from sums
// of the frame sizes made once, so each row costs the same however long it is.
class EncodingRowBuilder {
 public:
  explicit EncodingRowBuilder(CAVIFile& movie);
  std::optional<EncodingRow> Build(bool isLow, int start, int end);

 private:
  CAVIFile& movie_;
  std::vector<int64_t> bytesBefore_;  // of the first video stream, per frame and one more
};

// Builds the row and inserts it (row -1) or overwrites row `row`; returns the
// row's index, or -1 when the row was refused.
int SetEncodingRow(EncodingList& list, CAVIFile& movie, bool isLow, int start, int end, int row);

// True when the Encoding text, upper-cased, contains "LOW".
bool IsLowRow(const std::string& encodingText);

// Sum of both size cells of all rows, in KBytes.
float SumRowSizes(const EncodingList& list);
// The "Final AVI Size:" text for a size in KBytes: "0,000 KBytes", "1,234 MBytes".
std::string FinalSizeText(float kbytes);

// "1234,056 KBytes" for 1234056 bytes.
std::string FormatKBytes(long long bytes);
// "00:01:23,040" for 83040 ms.
std::string FormatTime(int milliseconds);
// Start-frame text zero-padded to the digits of the frame count.
std::string FormatStartFrame(int start, int frameCount);

// "3, 7 and 9": at most the first `shown` items, then how many more there
// are ("3, 7, and 12 more"); with a line break for both separators, a list
// of lines.
std::string ListAtMost(const std::vector<std::string>& items, size_t shown,
                       const std::string& separator = ", ",
                       const std::string& lastSeparator = " and ");

// Reads a frame text like the C library's atol: leading white space, an
// optional sign, digits up to the first other character; no digits give 0.
long ParseFrameText(const std::string& text);

}  // namespace zembrel
