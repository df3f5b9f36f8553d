/*
 * Saves a project as one INI text and rebuilds it from such a file. The settings sit in the live
 * store, while the rows sit in the encoding list and are turned into keys only in the copy that
 * SaveProject writes. LoadProject resets everything, reads the file into a store of its own,
 * copies the known keys to the live store and opens the movies on the way. The rows come last
 * because they are checked against the opened movies.
 */
#include "settings/project_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "avi/file_io_temporary.h"
#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "settings/project_rows.h"

namespace zembrel {

void ProjectLoadTarget::Warn(const std::string& text) { Messages().ShowMessage(text, "Warning"); }

namespace {

int LoadSliderPosition(const CIniFile& file, CIniFile& live) {
  // Stays 0 when the key is missing, so the live store gets a slider value either way.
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
  if (ShowOpenMessages(target.Messages(), movie, movie.Open(path)))
    target.MovieOpened(role, movie, path);
}

void LoadFloat(const CIniFile& file, const char* key, CIniFile& live) {
  float value = 0;
  // A missing key stays missing in the live store. A present one is rewritten by SetFloat, so
  // "0.5" becomes "0.500000".
  if (file.GetFloat(kMovieSection, key, value)) live.SetFloat(kMovieSection, key, value);
}

void LoadString(const CIniFile& file, const char* key, CIniFile& live) {
  std::string value;
  if (file.GetString(kMovieSection, key, value)) live.SetString(kMovieSection, key, value);
}

// The ladder's paths go to the live store as they are, opened or not.
void LoadLadderMovies(const CIniFile& file, CIniFile& live, LadderMovies& ladder,
                      std::vector<std::string>& paths, ProjectLoadTarget& target,
                      const std::string& path) {
  for (int n = 0;; ++n) {
    std::string moviePath;
    if (!file.GetString(kLadderSection, LadderPathKey(n), moviePath)) break;
    // Tested only after the key was found, so exactly 100 movies, Movie0 to Movie99, give no
    // warning; Movie100 does.
    if (n == kMaxLadderMovies) {
      target.Warn("The project file " + path + " names more than " +
                  std::to_string(kMaxLadderMovies) +
                  " movies in its ladder; only the first ones were opened.");
      break;
    }
    live.SetString(kLadderSection, LadderPathKey(n), moviePath);
    paths.push_back(moviePath);
    // Added even if the movie then fails to open: rows name movies by number, so leaving one out
    // would shift all later numbers and tie rows to the wrong movie.
    ladder.push_back(std::make_unique<CAVIFile>());
    ShowOpenMessages(target.Messages(), *ladder.back(), ladder.back()->Open(moviePath));
  }
}

void LoadOracleChoiceKeys(const CIniFile& file, CIniFile& live) {
  const CIniFile::Section* section = file.FindSection(kOracleChoicesSection);
  if (!section) return;
  // Copied as text and not through OracleChoices, so an unknown word or a missing key is still the
  // same after the next save.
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
  // The number is stored even when the target is off, so switching it on again after a load brings
  // the old value back.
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
  // Any number but 0 means on; a text without leading digits, such as "yes", reads as 0 and means
  // off.
  if (store.GetInt(kOracleChoicesSection, kTargetOnKey, on)) choices.target.on = on != 0;
  if (store.GetFloat(kOracleChoicesSection, kTargetKey, value)) choices.target.meanPsnr = value;
  if (store.GetInt(kOracleChoicesSection, kMinimumOnKey, on)) choices.target.minOn = on != 0;
  if (store.GetFloat(kOracleChoicesSection, kMinimumKey, value)) choices.target.minPsnr = value;
  return choices;
}

std::string StartFrameKey(int row) { return "StartFrame" + std::to_string(row); }
std::string EndFrameKey(int row) { return "EndFrame" + std::to_string(row); }
std::string CodecKey(int row) { return "Codec" + std::to_string(row); }
std::string LadderPathKey(int movie) { return "Movie" + std::to_string(movie); }
std::string LadderStartKey(int row) { return "Start" + std::to_string(row); }
std::string LadderEndKey(int row) { return "End" + std::to_string(row); }
// Gives the same names as LadderPathKey; only the sections, kLadderRowsSection and kLadderSection,
// keep a row's movie number apart from a movie's path.
std::string LadderMovieKey(int row) { return "Movie" + std::to_string(row); }

void StoreLadderMovies(CIniFile& live, const std::vector<std::string>& paths) {
  CIniFile kept;
  for (const auto& [section, keys] : live.Sections()) {
    // The old section is left out as a whole. If two paths merely overwrote three, the old Movie2
    // would remain and load as a third movie.
    if (section == kLadderSection) continue;
    for (const auto& [key, value] : keys) kept.SetString(section, key, value);
  }
  for (size_t n = 0; n < paths.size(); ++n)
    kept.SetString(kLadderSection, LadderPathKey(int(n)), paths[n]);
  live = kept;
}

CIniFile LadderProjectStore(const std::string& original, const std::vector<std::string>& paths,
                            const OracleChoices& choices) {
  CIniFile live;
  live.SetInt(kSliderSection, kSliderValueKey, 0);
  live.SetString(kMovieSection, kOriginalFileKey, original);
  StoreOracleChoices(live, choices);
  StoreLadderMovies(live, paths);
  return live;
}

void ResetProject(CIniFile& live, EncodingList& rows, CAVIFile& low, CAVIFile& fast) {
  live.Clear();
  live.SetInt(kSliderSection, kSliderValueKey, 0);
  rows.DeleteAll();
  low.Discard();
  fast.Discard();
}

Status SaveProject(const CIniFile& live, const EncodingList& rows, const std::string& path) {
  CIniFile file;
  // Row keys go into this copy only. In the live store, the keys of a deleted last row would
  // linger and bring it back on the next load.
  file.MergeFrom(live);
  AddRowKeys(file, rows);
  return WriteFileReplacing(path, FormatIniText(file));
}

bool LoadProject(const std::string& path, CIniFile& live, EncodingList& rows, CAVIFile& low,
                 CAVIFile& fast, ProjectLoadTarget& target) {
  LadderMovies ladder;
  return LoadProject(path, live, rows, low, fast, ladder, target);
}

bool LoadProject(const std::string& path, CIniFile& live, EncodingList& rows, CAVIFile& low,
                 CAVIFile& fast, LadderMovies& ladder, ProjectLoadTarget& target) {
  ResetProject(live, rows, low, fast);
  ladder.clear();
  target.ResetView();
  CIniFile file;
  // The reset is already done here, so a file that cannot be read leaves an empty project, not the
  // previous one.
  if (!file.Read(path)) return false;
  live.Clear();
  int position = LoadSliderPosition(file, live);
  LoadMovie(file, kLowFileKey, MovieRole::kLow, low, live, target);
  LoadMovie(file, kFastFileKey, MovieRole::kFast, fast, live, target);
  // Moved only after both movies had their chance to open, because MovieOpened sets the slider's
  // range.
  target.MoveSlider(position);
  // Stored again so that the file's position stands even if one of the target's calls above
  // changed it.
  live.SetInt(kSliderSection, kSliderValueKey, position);
  LoadFloat(file, kOracleValueKey, live);
  LoadFloat(file, kComparisonValueKey, live);
  LoadString(file, kOriginalFileKey, live);
  LoadOracleChoiceKeys(file, live);
  ProjectRowMovies movies{&low, &fast, {}, {}};
  LoadLadderMovies(file, live, ladder, movies.ladderPaths, target, path);
  for (const std::unique_ptr<CAVIFile>& movie : ladder) movies.ladder.push_back(movie.get());
  // Needs the movies open: a row from 100 to 900 in a movie of 500 frames is clipped to 100 to
  // 500, but with the movie closed it would stay as it is.
  LoadRows(file, rows, movies, path, [&](const std::string& text) { target.Warn(text); });
  target.LoadFinished();
  return true;
}

}  // namespace zembrel
