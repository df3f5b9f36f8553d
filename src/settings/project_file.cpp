#include "settings/project_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "avi/file_io_temporary.h"
#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "media/messages.h"

namespace zembrel {

void ProjectLoadTarget::Warn(const std::string& text) { ShowMediaMessage(text, "Warning"); }

namespace {

// The frame texts go in as the list shows them (zero-padded starts included).
void AddRowKeys(CIniFile& file, const EncodingList& rows) {
  for (int n = 0; n < rows.RowCount(); ++n) {
    file.SetString(kMovieSection, StartFrameKey(n), rows.Cell(n, kColumnStartFrame));
    file.SetString(kMovieSection, EndFrameKey(n), rows.Cell(n, kColumnEndFrame));
    file.SetString(kMovieSection, CodecKey(n), rows.Values(n).movie == kLowMovie ? "LOW" : "FAST");
  }
}

int LoadSliderPosition(const CIniFile& file, CIniFile& live) {
  int32_t position = 0;
  file.GetInt(kSliderSection, kSliderValueKey, position);
  live.SetInt(kSliderSection, kSliderValueKey, position);
  return position;
}

// The path stays in the live store even when the movie does not open, so a
// later save keeps it.
void LoadMovie(const CIniFile& file, const char* key, MovieRole role, CAVIFile& movie,
               CIniFile& live, ProjectLoadTarget& target) {
  std::string path;
  if (!file.GetString(kMovieSection, key, path)) return;
  live.SetString(kMovieSection, key, path);
  if (movie.Open(path, true)) target.MovieOpened(role, movie, path);
}

void LoadFloat(const CIniFile& file, const char* key, CIniFile& live) {
  float value = 0;
  if (file.GetFloat(kMovieSection, key, value)) live.SetFloat(kMovieSection, key, value);
}

void LoadString(const CIniFile& file, const char* key, CIniFile& live) {
  std::string value;
  if (file.GetString(kMovieSection, key, value)) live.SetString(kMovieSection, key, value);
}

// The frames a row of `movie` may cover: from 0, and up to the movie's length
// when it is open (a movie that did not open keeps its rows as they were, so
// that saving the project again loses nothing).
int64_t FrameLimit(CAVIFile& movie) {
  CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  return video ? video->GetLength() : INT32_MAX;
}

// Rows are numbered from 0; the first number with a key missing ends them.
// A row reaching outside its movie is clipped to it: a negative start would
// have the final writer copy frames that do not exist. The rows go in all at
// once, sorted as one by one they would be.
void LoadRows(const CIniFile& file, EncodingList& rows, CAVIFile& low, CAVIFile& fast,
              ProjectLoadTarget& target, const std::string& path) {
  EncodingRowBuilder lowRows(low), fastRows(fast);
  int64_t lowLimit = FrameLimit(low), fastLimit = FrameLimit(fast);
  std::vector<EncodingRow> loaded;
  std::vector<std::string> clipped;
  for (int n = 0;; ++n) {
    int32_t start = 0, end = 0;
    std::string codec;
    if (!file.GetInt(kMovieSection, StartFrameKey(n), start) ||
        !file.GetInt(kMovieSection, EndFrameKey(n), end) ||
        !file.GetString(kMovieSection, CodecKey(n), codec)) {
      break;
    }
    // Only the exact text selects FAST; "fast" or anything else is LOW.
    bool isFast = codec == "FAST";
    int64_t limit = isFast ? fastLimit : lowLimit;
    int64_t first = std::clamp<int64_t>(start, 0, limit);
    int64_t last = std::clamp<int64_t>(end, 0, limit);
    if ((first != start || last != end) && int64_t(end) > start)
      clipped.push_back(std::to_string(n));
    std::optional<EncodingRow> row =
        (isFast ? fastRows : lowRows).Build(!isFast, int(first), int(last));
    if (row) loaded.push_back(std::move(*row));
  }
  rows.InsertAll(std::move(loaded));
  if (clipped.empty()) return;
  target.Warn(std::string(clipped.size() > 1 ? "Rows " : "Row ") + ListAtMost(clipped, 20) +
              " of the project file " + path +
              " reached outside their movie's frames; they were clipped to the frames the movie "
              "has, and any left without frames dropped.");
}

void LoadOracleChoiceKeys(const CIniFile& file, CIniFile& live) {
  const CIniFile::Section* section = file.FindSection(kOracleChoicesSection);
  if (!section) return;
  for (const char* key :
       {kMetricKey, kFitKey, kTargetOnKey, kTargetKey, kMinimumOnKey, kMinimumKey}) {
    std::string value;
    if (file.GetString(kOracleChoicesSection, key, value))
      live.SetString(kOracleChoicesSection, key, value);
  }
}

}  // namespace

void StoreOracleChoices(CIniFile& store, const OracleChoices& choices) {
  store.SetString(kOracleChoicesSection, kMetricKey, MetricName(choices.metric));
  store.SetString(kOracleChoicesSection, kFitKey, FitName(choices.fit));
  store.SetInt(kOracleChoicesSection, kTargetOnKey, choices.target.on ? 1 : 0);
  store.SetFloat(kOracleChoicesSection, kTargetKey, float(choices.target.meanPsnr));
  store.SetInt(kOracleChoicesSection, kMinimumOnKey, choices.target.minOn ? 1 : 0);
  store.SetFloat(kOracleChoicesSection, kMinimumKey, float(choices.target.minPsnr));
}

OracleChoices LoadOracleChoices(const CIniFile& store) {
  OracleChoices choices;
  std::string word;
  if (store.GetString(kOracleChoicesSection, kMetricKey, word))
    choices.metric = MetricFromName(word).value_or(OracleMetric::kSad);
  if (store.GetString(kOracleChoicesSection, kFitKey, word))
    choices.fit = FitFromName(word).value_or(OracleFit::kParts);
  int32_t on = 0;
  float value = 0;
  if (store.GetInt(kOracleChoicesSection, kTargetOnKey, on)) choices.target.on = on != 0;
  if (store.GetFloat(kOracleChoicesSection, kTargetKey, value)) choices.target.meanPsnr = value;
  if (store.GetInt(kOracleChoicesSection, kMinimumOnKey, on)) choices.target.minOn = on != 0;
  if (store.GetFloat(kOracleChoicesSection, kMinimumKey, value)) choices.target.minPsnr = value;
  return choices;
}

std::string StartFrameKey(int row) { return "StartFrame" + std::to_string(row); }
std::string EndFrameKey(int row) { return "EndFrame" + std::to_string(row); }
std::string CodecKey(int row) { return "Codec" + std::to_string(row); }

void ResetProject(CIniFile& live, EncodingList& rows, CAVIFile& low, CAVIFile& fast) {
  live.Clear();
  live.SetInt(kSliderSection, kSliderValueKey, 0);
  rows.DeleteAll();
  low.Close();
  fast.Close();
}

Status SaveProject(const CIniFile& live, const EncodingList& rows, const std::string& path) {
  CIniFile file;
  file.MergeFrom(live);
  AddRowKeys(file, rows);
  return WriteFileReplacing(path, FormatIniText(file));
}

bool LoadProject(const std::string& path, CIniFile& live, EncodingList& rows, CAVIFile& low,
                 CAVIFile& fast, ProjectLoadTarget& target) {
  ResetProject(live, rows, low, fast);
  target.ResetView();
  CIniFile file;
  if (!file.Read(path)) return false;
  live.Clear();
  int position = LoadSliderPosition(file, live);
  LoadMovie(file, kLowFileKey, MovieRole::kLow, low, live, target);
  LoadMovie(file, kFastFileKey, MovieRole::kFast, fast, live, target);
  target.MoveSlider(position);
  live.SetInt(kSliderSection, kSliderValueKey, position);
  LoadFloat(file, kOracleValueKey, live);
  LoadFloat(file, kComparisonValueKey, live);
  LoadString(file, kOriginalFileKey, live);
  LoadOracleChoiceKeys(file, live);
  LoadRows(file, rows, low, fast, target, path);
  target.LoadFinished();
  return true;
}

}  // namespace zembrel
