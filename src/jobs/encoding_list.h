#pragma once

// The encoding list: rows of six texts, each an interval of frames taken from
// the LOW or the FAST movie, or from one movie of a ladder. The window shows
// this model and the command line prints it, so both read the same rows. The
// texts are what the user sees; every reader that needs numbers takes them
// from ReadRowValues, and every row is written by BuildEncodingRow, so that
// the rules for turning texts into numbers live in one place.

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

// A row as values: frames start .. end-1 of movie `movie`. In the two-movie
// flow the movie is kLowMovie or kFastMovie; in a ladder it is the 0-based
// number of the row's movie in the ladder's list.
struct RowValues {
  int start = 0;
  int end = 0;
  int movie = 0;
  bool operator==(const RowValues&) const = default;
};

inline constexpr int kLowMovie = 0;
inline constexpr int kFastMovie = 1;

// The values of a row's texts: Start Frame and End Frame read like atol
// (ParseFrameText) and held to the range of int; the movie from the Encoding
// text: a ladder's "Movie <n>: <file>" names movie n, any other text is LOW
// when it contains "LOW" (IsLowRow) and FAST otherwise.
RowValues ReadRowValues(const EncodingRow& row);
// Whether the Encoding text is that of a ladder row.
bool IsLadderRow(const EncodingRow& row);

// The Encoding text of a row of the two-movie flow: "Low Encoding" or
// "Fast Encoding".
std::string LowFastEncodingText(int movie);
// The Encoding text of a row of movie `movie` of a ladder: "Movie 3: clip_q5.avi"
// (the file's name without its folder).
std::string LadderEncodingText(int movie, const std::string& path);

class EncodingList {
 public:
  int RowCount() const { return int(rows_.size()); }
  const EncodingRow& Row(int row) const { return rows_[size_t(row)]; }
  // The empty text for a row or column that does not exist.
  std::string Cell(int row, int column) const;
  // ReadRowValues of the row; for a row that does not exist, what its empty
  // texts read as: frames 0 to 0 of FAST.
  RowValues Values(int row) const;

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
// The same for a row of any kind: the frames of `values`, taken from `movie`
// (the movie values.movie names), with `encodingText` as its Encoding cell.
// ReadRowValues of the result gives `values` back when the text is
// LowFastEncodingText or LadderEncodingText of values.movie.
std::optional<EncodingRow> BuildEncodingRow(CAVIFile& movie, const RowValues& values,
                                            const std::string& encodingText, bool videoSize = true);
// BuildEncodingRow for many rows of one movie: the video sizes come from sums
// of the frame sizes made once, so each row costs the same however long it is.
class EncodingRowBuilder {
 public:
  explicit EncodingRowBuilder(CAVIFile& movie);
  std::optional<EncodingRow> Build(bool isLow, int start, int end);
  std::optional<EncodingRow> Build(const RowValues& values, const std::string& encodingText);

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

// A frame text as rows and projects have always read it: like the C
// library's atol (ReadLeadingInteger of avi/number_text.h).
long ParseFrameText(const std::string& text);

}  // namespace zembrel
