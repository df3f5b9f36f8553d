#include "settings/project_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "avi/number_text.h"
#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "settings/project_file.h"

namespace zembrel {
namespace {

// The keys of one kind of row.
struct RowKeys {
  const char* section;
  std::string (*start)(int);
  std::string (*end)(int);
  std::string (*movie)(int);
  const char* one;   // how a warning names one row: "Row"
  const char* many;  // and several: "Rows"
};

const RowKeys kLowFastKeys = {kMovieSection, StartFrameKey, EndFrameKey, CodecKey, "Row", "Rows"};
const RowKeys kLadderKeys = {kLadderRowsSection, LadderStartKey, LadderEndKey,
                             LadderMovieKey,     "Ladder row",   "Ladder rows"};

constexpr size_t kValueShown = 40;

// What a load mended, per kind of mend, for the warnings.
struct RowMends {
  std::vector<std::string> notNumbers;  // "StartFrame2=abc (read as 0)"
  std::vector<std::string> noFrames;
  std::vector<std::string> noMovie;
  std::vector<std::string> clipped;
};

// Optional blanks, an optional sign and digits; anything else is read by the
// atol rule and named in a warning.
bool IsWholeNumber(const std::string& text) {
  size_t end = 0;
  ReadLeadingInteger(text, &end);
  return end > 0 && std::all_of(text.begin() + std::ptrdiff_t(end), text.end(), IsNumberSpace);
}

// False when the key is missing; a value that is no whole number is noted.
bool ReadNumber(const CIniFile& file, const char* section, const std::string& key, int32_t& value,
                RowMends& mends) {
  std::string text;
  if (!file.GetString(section, key, text)) return false;
  file.GetInt(section, key, value);
  if (!IsWholeNumber(text)) {
    // A damaged file may hold a value of megabytes; the warning shows its start.
    std::string shown = text.size() > kValueShown ? text.substr(0, kValueShown) + "..." : text;
    mends.notNumbers.push_back(key + "=" + shown + " (read as " + std::to_string(value) + ")");
  }
  return true;
}

// The frames a row of `movie` may cover: from 0, and up to the movie's length
// when it is open (a movie that did not open keeps its rows as they were, so
// that saving the project again loses nothing).
int64_t FrameLimit(CAVIFile* movie) {
  CAVIStream* video = movie ? movie->GetStream(movie->GetFirstVideo()) : nullptr;
  return video ? video->GetLength() : INT32_MAX;
}

// The movie row n names; none when its key is missing. Of LOW and FAST, only
// the exact text selects FAST ("fast" or anything else is LOW); a ladder row
// gives the movie's number.
std::optional<int> MovieOf(const CIniFile& file, const RowKeys& keys, bool ladder, int n,
                           RowMends& mends) {
  if (ladder) {
    int32_t movie = 0;
    if (!ReadNumber(file, keys.section, keys.movie(n), movie, mends)) return std::nullopt;
    return movie;
  }
  std::string codec;
  if (!file.GetString(keys.section, keys.movie(n), codec)) return std::nullopt;
  return codec == "FAST" ? kFastMovie : kLowMovie;
}

std::string Plural(const RowKeys& keys, const std::vector<std::string>& rows) {
  return std::string(rows.size() > 1 ? keys.many : keys.one) + " " +
         ListAtMost(rows, kProjectRowsNamed);
}

// One paragraph per kind of mend.
void DescribeMends(const RowKeys& keys, const RowMends& mends, const std::string& path,
                   std::vector<std::string>& texts) {
  const std::string of = " of the project file " + path;
  auto warn = [&](const std::string& text) { texts.push_back(text); };
  if (!mends.notNumbers.empty()) {
    warn("Values" + of + " that are not whole numbers were read as the number they begin with: " +
         ListAtMost(mends.notNumbers, kProjectRowsNamed) + ".");
  }
  if (!mends.noFrames.empty()) {
    bool one = mends.noFrames.size() == 1;
    warn(Plural(keys, mends.noFrames) + of + (one ? " ends" : " end") + " where or before " +
         (one ? "it starts" : "they start") + "; " + (one ? "it was" : "they were") + " dropped.");
  }
  if (!mends.noMovie.empty()) {
    bool one = mends.noMovie.size() == 1;
    warn(Plural(keys, mends.noMovie) + of + (one ? " names" : " name") +
         " a movie the ladder does not have; " + (one ? "it was" : "they were") + " dropped.");
  }
  if (!mends.clipped.empty()) {
    warn(Plural(keys, mends.clipped) + of +
         " reached outside their movie's frames; they were clipped to the frames the movie "
         "has, and any left without frames dropped.");
  }
}

// Rows of one kind, appended to `loaded`.
void LoadRowsOf(const CIniFile& file, const RowKeys& keys, bool ladder,
                const ProjectRowMovies& movies, std::vector<EncodingRow>& loaded, RowMends& mends) {
  std::vector<EncodingRowBuilder> builders;
  std::vector<CAVIFile*> sources =
      ladder ? movies.ladder : std::vector<CAVIFile*>{movies.low, movies.fast};
  CAVIFile none;
  builders.reserve(sources.size());
  for (CAVIFile* movie : sources) builders.emplace_back(movie ? *movie : none);
  for (int n = 0;; ++n) {
    RowMends rowMends;
    int32_t start = 0, end = 0;
    if (!ReadNumber(file, keys.section, keys.start(n), start, rowMends) ||
        !ReadNumber(file, keys.section, keys.end(n), end, rowMends)) {
      break;
    }
    std::optional<int> movie = MovieOf(file, keys, ladder, n, rowMends);
    if (!movie) break;
    mends.notNumbers.insert(mends.notNumbers.end(), rowMends.notNumbers.begin(),
                            rowMends.notNumbers.end());
    std::string number = std::to_string(n);
    if (int64_t(end) <= start) {
      mends.noFrames.push_back(number);
      continue;
    }
    if (*movie < 0 || size_t(*movie) >= sources.size()) {
      mends.noMovie.push_back(number);
      continue;
    }
    int64_t limit = FrameLimit(sources[size_t(*movie)]);
    int64_t first = std::clamp<int64_t>(start, 0, limit);
    int64_t last = std::clamp<int64_t>(end, 0, limit);
    if (first != start || last != end) mends.clipped.push_back(number);
    RowValues values{int(first), int(last), *movie};
    std::string text = ladder ? LadderEncodingText(*movie, movies.ladderPaths[size_t(*movie)])
                              : LowFastEncodingText(*movie);
    std::optional<EncodingRow> row = builders[size_t(*movie)].Build(values, text);
    if (row) loaded.push_back(std::move(*row));
  }
}

void AddRowKeysOf(CIniFile& file, const EncodingList& rows, const RowKeys& keys, bool ladder) {
  int n = 0;
  for (int r = 0; r < rows.RowCount(); ++r) {
    if (IsLadderRow(rows.Row(r)) != ladder) continue;
    // The frame texts go in as the list shows them (zero-padded starts included).
    file.SetString(keys.section, keys.start(n), rows.Cell(r, kColumnStartFrame));
    file.SetString(keys.section, keys.end(n), rows.Cell(r, kColumnEndFrame));
    int movie = rows.Values(r).movie;
    if (ladder)
      file.SetInt(keys.section, keys.movie(n), movie);
    else
      file.SetString(keys.section, keys.movie(n), movie == kLowMovie ? "LOW" : "FAST");
    ++n;
  }
}

}  // namespace

void AddRowKeys(CIniFile& file, const EncodingList& rows) {
  AddRowKeysOf(file, rows, kLowFastKeys, false);
  AddRowKeysOf(file, rows, kLadderKeys, true);
}

void LoadRows(const CIniFile& file, EncodingList& rows, const ProjectRowMovies& movies,
              const std::string& path, const std::function<void(const std::string&)>& warn) {
  std::vector<EncodingRow> loaded;
  RowMends lowFast, ladder;
  LoadRowsOf(file, kLowFastKeys, false, movies, loaded, lowFast);
  LoadRowsOf(file, kLadderKeys, true, movies, loaded, ladder);
  rows.InsertAll(std::move(loaded));
  std::vector<std::string> texts;
  DescribeMends(kLowFastKeys, lowFast, path, texts);
  DescribeMends(kLadderKeys, ladder, path, texts);
  if (texts.empty()) return;
  std::string text = texts[0];
  for (size_t i = 1; i < texts.size(); ++i) text += "\r\n\r\n" + texts[i];
  warn(text);
}

}  // namespace zembrel
