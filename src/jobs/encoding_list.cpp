/*
 * Turns frame intervals of a movie into rows of six texts, keeps the rows in order and reads
 * numbers back from them. BuildEncodingRow asks the movie for times and byte counts and formats
 * them; ReadRowValues and SumRowSizes later parse those texts, so a change to a format needs the
 * matching change in its reader. The order of the list rests on text comparison, which agrees with
 * frame order because FormatStartFrame pads with zeros. EncodingRowBuilder fills the same cells
 * but takes video sizes from running sums it keeps between calls.
 */
#include "jobs/encoding_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "avi/number_text.h"
#include "media/cavi_file.h"

namespace zembrel {
namespace {

// The number of a size cell, "1234,056 KBytes" -> 1234.056: atof of the text
// before the first blank, its comma made a point.
double SizeCellValue(const std::string& cell) {
  std::string number = cell.substr(0, cell.find(' '));
  std::replace(number.begin(), number.end(), ',', '.');
  return ReadLeadingDecimal(number);
}

// A movie without a video stream (one that failed to open) gives zero times.
std::string TimeIntervalText(CAVIFile& movie, int video, int start, int end) {
  if (!movie.GetStream(video)) return FormatTime(0) + " - " + FormatTime(0);
  return FormatTime(movie.SampleToTime(video, start)) + " - " +
         FormatTime(movie.SampleToTime(video, end));
}

// The bytes of the movie's audio that play during frames start .. end-1.
int64_t AudioRangeBytes(CAVIFile& movie, int video, int start, int end) {
  int audio = movie.GetFirstAudio();
  CAVIStream* audioStream = movie.GetStream(audio);
  CAVIStream* videoStream = movie.GetStream(video);
  if (!audioStream || !videoStream) return 0;
  // Both borders go through the same conversion, so a row ending at frame 100 and the next one
  // starting there meet at the same audio sample.
  int first = audioStream->SampleFromStream(videoStream, start);
  int last = audioStream->SampleFromStream(videoStream, end);
  return movie.GetRangeBytes(audio, first, last);
}

}  // namespace

const std::array<std::string, kColumnCount>& EncodingColumnTitles() {
  // The titles stand in the order of EncodingColumn, whose values index them.
  static const std::array<std::string, kColumnCount> titles = {
      "Start Frame", "End Frame",         "Time Intervall",
      "Encoding",    "Video Buffer Size", "Audio Buffer Size"};
  return titles;
}

std::string EncodingList::Cell(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) return {};
  return rows_[size_t(row)][size_t(column)];
}

RowValues EncodingList::Values(int row) const {
  if (row < 0 || row >= RowCount()) return ReadRowValues(EncodingRow{});
  return ReadRowValues(rows_[size_t(row)]);
}

namespace {

constexpr const char kLadderPrefix[] = "Movie ";

// Holds a number outside int at the nearest limit instead of letting the cast wrap it: 3000000000
// becomes 2147483647.
int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The n of "Movie <n>: ...": digits right after the prefix, then a colon.
std::optional<int> LadderMovieOf(const std::string& encodingText) {
  if (!encodingText.starts_with(kLadderPrefix)) return std::nullopt;
  // sizeof counts the closing zero byte, hence the minus one. In "Movie 3: clip_q5.avi" the digits
  // start at 6, the colon is found at 7, and the text between gives 3.
  size_t digits = sizeof kLadderPrefix - 1;
  size_t colon = digits;
  while (colon < encodingText.size() &&
         std::isdigit(static_cast<unsigned char>(encodingText[colon])))
    ++colon;
  // Without a digit or without the colon the text is no ladder row, and ReadRowValues goes on to
  // the LOW or FAST test.
  if (colon == digits || colon >= encodingText.size() || encodingText[colon] != ':')
    return std::nullopt;
  return ClampToInt(ParseFrameText(encodingText.substr(digits, colon - digits)));
}

}  // namespace

RowValues ReadRowValues(const EncodingRow& row) {
  RowValues values;
  values.start = ClampToInt(ParseFrameText(row[kColumnStartFrame]));
  values.end = ClampToInt(ParseFrameText(row[kColumnEndFrame]));
  const std::string& encoding = row[kColumnEncoding];
  std::optional<int> ladderMovie = LadderMovieOf(encoding);
  // The ladder form has to be tested first: "Movie 3: slow.avi" contains "LOW" once upper-cased
  // and would otherwise be read as the LOW movie.
  values.movie = ladderMovie ? *ladderMovie : IsLowRow(encoding) ? kLowMovie : kFastMovie;
  return values;
}

bool IsLadderRow(const EncodingRow& row) { return LadderMovieOf(row[kColumnEncoding]).has_value(); }

std::string LowFastEncodingText(int movie) {
  return movie == kLowMovie ? "Low Encoding" : "Fast Encoding";
}

std::string LadderEncodingText(int movie, const std::string& path) {
  // With no slash, rfind gives npos, and adding 1 wraps it to 0, so the whole path is kept.
  return kLadderPrefix + std::to_string(movie) + ": " + path.substr(path.rfind('/') + 1);
}

namespace {

bool StartsBefore(const EncodingRow& a, const EncodingRow& b) {
  // Compared as text, "0009" comes before "0010", while an unpadded "9" would come after "10".
  return a[kColumnStartFrame] < b[kColumnStartFrame];
}

}  // namespace

int EncodingList::Insert(EncodingRow row) {
  // upper_bound passes over rows with an equal start, which puts the new row behind them. Its
  // binary search needs rows_ to be sorted already.
  auto place = std::upper_bound(rows_.begin(), rows_.end(), row, StartsBefore);
  auto inserted = rows_.insert(place, std::move(row));
  return int(inserted - rows_.begin());
}

// Sorted stably among themselves, then merged after the rows already there
// that start alike: the order Insert one by one gives.
void EncodingList::InsertAll(std::vector<EncodingRow> rows) {
  std::stable_sort(rows.begin(), rows.end(), StartsBefore);
  // The border between old and new rows is kept as an index because the insert may move the
  // storage and invalidate iterators.
  size_t before = rows_.size();
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  std::inplace_merge(rows_.begin(), rows_.begin() + std::ptrdiff_t(before), rows_.end(),
                     StartsBefore);
}

void EncodingList::Replace(int row, EncodingRow cells) {
  if (row < 0 || row >= RowCount()) return;
  rows_[size_t(row)] = std::move(cells);
}

void EncodingList::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  rows_.erase(rows_.begin() + row);
}

// A movie without a video stream has no frames to give the row its times and
// sizes (the FAST movie not opened yet), so such a row is refused too.
std::optional<EncodingRow> BuildEncodingRow(CAVIFile& movie, bool isLow, int start, int end,
                                            bool videoSize) {
  int which = isLow ? kLowMovie : kFastMovie;
  return BuildEncodingRow(movie, RowValues{start, end, which}, LowFastEncodingText(which),
                          videoSize);
}

std::optional<EncodingRow> BuildEncodingRow(CAVIFile& movie, const RowValues& values,
                                            const std::string& encodingText, bool videoSize) {
  int video = movie.GetFirstVideo();
  // The length below is worked out in 64 bits because ReadRowValues can deliver both limits of
  // int, whose difference does not fit an int.
  int start = values.start, end = values.end;
  // A movie that is not open still gives a row (times and sizes 0): a project
  // whose movie is missing keeps its rows, so saving it again loses nothing.
  if (int64_t(end) - start < 1) return std::nullopt;
  EncodingRow row;
  // Padded to the digits of the movie's own length: frame 45 of 1200 becomes "0045".
  row[kColumnStartFrame] = FormatStartFrame(start, movie.GetFileLength());
  row[kColumnEndFrame] = std::to_string(end);
  row[kColumnTimeInterval] = TimeIntervalText(movie, video, start, end);
  row[kColumnEncoding] = encodingText;
  if (videoSize) {
    row[kColumnVideoSize] =
        FormatKBytes(std::max<int64_t>(movie.GetRangeBytes(video, start, end), 0));
  }
  row[kColumnAudioSize] = FormatKBytes(AudioRangeBytes(movie, video, start, end));
  return row;
}

EncodingRowBuilder::EncodingRowBuilder(CAVIFile& movie) : movie_(movie) {}

std::optional<EncodingRow> EncodingRowBuilder::Build(bool isLow, int start, int end) {
  int which = isLow ? kLowMovie : kFastMovie;
  return Build(RowValues{start, end, which}, LowFastEncodingText(which));
}

std::optional<EncodingRow> EncodingRowBuilder::Build(const RowValues& values,
                                                     const std::string& encodingText) {
  int start = values.start, end = values.end;
  // The false keeps the movie from adding up the whole interval for this row; the video cell is
  // filled below from the sums.
  std::optional<EncodingRow> row = BuildEncodingRow(movie_, values, encodingText, false);
  if (!row) return row;
  CAVIStream* video = movie_.GetStream(movie_.GetFirstVideo());
  int64_t frames = video ? video->GetLength() : 0;
  // Built on the first accepted row and then reused, so the movie must not change during the
  // builder's life. Entry i holds the bytes of the frames before i: sizes 500, 300 and 200 give 0,
  // 500, 800, 1000, and frames 1 to 2 cost 1000 - 500 = 500. The leading 0 also keeps the vector
  // from being empty for a movie without frames.
  if (bytesBefore_.empty()) {
    bytesBefore_.assign(1, 0);
    for (int64_t i = 0; i < frames; ++i) {
      bytesBefore_.push_back(bytesBefore_.back() +
                             movie_.GetRangeBytes(movie_.GetFirstVideo(), int(i), int(i) + 1));
    }
  }
  // Frames outside the video are held to its ends, so they add no bytes and never index past the
  // sums.
  auto at = [&](int64_t frame) {
    return bytesBefore_[size_t(std::clamp<int64_t>(frame, 0, frames))];
  };
  (*row)[kColumnVideoSize] = FormatKBytes(std::max<int64_t>(at(end) - at(start), 0));
  return row;
}

int SetEncodingRow(EncodingList& list, CAVIFile& movie, bool isLow, int start, int end, int row) {
  std::optional<EncodingRow> cells = BuildEncodingRow(movie, isLow, start, end);
  if (!cells) return -1;
  if (row == -1) return list.Insert(std::move(*cells));
  // Replace would ignore such an index silently, so it is caught here to let the caller see that
  // nothing was written.
  if (row < 0 || row >= list.RowCount()) return -1;
  list.Replace(row, std::move(*cells));
  return row;
}

bool IsLowRow(const std::string& encodingText) {
  std::string upper = encodingText;
  // toupper is undefined for negative values, which a plain char can hold in non-ASCII text; hence
  // the cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("LOW") != std::string::npos;
}

float SumRowSizes(const EncodingList& list) {
  float total = 0;
  for (int row = 0; row < list.RowCount(); ++row) {
    // Each sum is rounded to float before the next addition, so the order of the additions can
    // affect the last digits.
    total = float(total + SizeCellValue(list.Cell(row, kColumnVideoSize)));
    total = float(total + SizeCellValue(list.Cell(row, kColumnAudioSize)));
  }
  return total;
}

// Six decimals as "%f" gives them (but always with a point), then cut to three.
std::string FinalSizeText(float kbytes) {
  // A megabyte counts as 1000 KBytes here. The digits are cut, not rounded: 1999.9 becomes
  // 1.999900 and then "1,999 MBytes".
  bool mega = kbytes >= 1000;
  double value = mega ? kbytes * 0.001 : double(kbytes);
  std::string text = FixedText(value, 6);
  size_t point = text.find('.');
  if (point != std::string::npos) text = text.substr(0, point) + "," + text.substr(point + 1, 3);
  return text + (mega ? " MBytes" : " KBytes");
}

std::string FormatKBytes(long long bytes) {
  const char* sign = bytes < 0 ? "-" : "";
  // Negating in unsigned arithmetic also works for the lowest long long, which has no positive
  // counterpart. The sign is printed apart because -500 / 1000 is 0 and would lose it.
  unsigned long long magnitude = bytes < 0 ? 0ULL - static_cast<unsigned long long>(bytes)
                                           : static_cast<unsigned long long>(bytes);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%llu,%03llu KBytes", sign, magnitude / 1000,
                magnitude % 1000);
  return buffer;
}

std::string FormatTime(int milliseconds) {
  char buffer[64];
  // Hours are not wrapped at 24 and take a third digit from 100 on.
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d,%03d", milliseconds / 3600000,
                (milliseconds / 60000) % 60, (milliseconds / 1000) % 60, milliseconds % 1000);
  return buffer;
}

std::string FormatStartFrame(int start, int frameCount) {
  std::string text = std::to_string(start);
  size_t width = std::to_string(frameCount).size();
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string ListAtMost(const std::vector<std::string>& items, size_t shown,
                       const std::string& separator, const std::string& lastSeparator) {
  std::string text;
  size_t count = std::min(items.size(), shown);
  for (size_t i = 0; i < count; ++i) {
    // The last separator is used only when the whole list fits; otherwise the "and ... more" part
    // closes the text.
    if (i > 0) text += (i + 1 == count && items.size() <= shown) ? lastSeparator : separator;
    text += items[i];
  }
  if (items.size() > shown) {
    text += separator + "and " + std::to_string(items.size() - shown) + " more";
  }
  return text;
}

// The result is a long; ReadRowValues and LadderMovieOf narrow it through ClampToInt.
long ParseFrameText(const std::string& text) { return ReadLeadingInteger(text); }

}  // namespace zembrel
