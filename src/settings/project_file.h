#pragma once

// The project settings file: the live settings store together with the rows
// of the encoding list, written to and read back from an INI file. The file
// dialogs are the window's; here are the save and load steps, with the
// window-only steps behind ProjectLoadTarget so that the window and the tests
// can supply them.

#include <memory>
#include <string>
#include <vector>

#include "avi/status.h"
#include "media/messages.h"
#include "oracle/oracle_options.h"
#include "settings/ini_file.h"

namespace zembrel {

class CAVIFile;
class EncodingList;

// Sections and keys of the live settings store.
inline constexpr const char* kSliderSection = "Slider";
inline constexpr const char* kSliderValueKey = "Value";
inline constexpr const char* kMovieSection = "Movie Settings";
inline constexpr const char* kLowFileKey = "Low-File";
inline constexpr const char* kFastFileKey = "Fast-File";
inline constexpr const char* kOriginalFileKey = "Original-File";
inline constexpr const char* kOracleValueKey = "Oracle Value";
inline constexpr const char* kComparisonValueKey = "Comparison Value";

// The oracle's metric, fit and quality target, in a section of their own; a
// project without them has the defaults.
inline constexpr const char* kOracleChoicesSection = "Oracle Choices";
inline constexpr const char* kMetricKey = "Metric";
inline constexpr const char* kFitKey = "Fit";
inline constexpr const char* kTargetOnKey = "Target PSNR On";
inline constexpr const char* kTargetKey = "Target PSNR";
inline constexpr const char* kMinimumOnKey = "Minimum PSNR On";
inline constexpr const char* kMinimumKey = "Minimum PSNR";

void StoreOracleChoices(CIniFile& store, const OracleChoices& choices);
// Unknown words and missing keys give the defaults.
OracleChoices LoadOracleChoices(const CIniFile& store);

// Per row n of the encoding list, in kMovieSection: "StartFrame<n>",
// "EndFrame<n>", "Codec<n>".
std::string StartFrameKey(int row);
std::string EndFrameKey(int row);
std::string CodecKey(int row);

// A ladder project: its movies in "Ladder" as "Movie<n>" (their paths, from
// 0, the first number missing ends them), and its rows in "Ladder Rows" as
// "Start<n>", "End<n>" and "Movie<n>" (the number of the row's movie). The
// other sections are those of any project.
inline constexpr const char* kLadderSection = "Ladder";
inline constexpr const char* kLadderRowsSection = "Ladder Rows";
std::string LadderPathKey(int movie);
std::string LadderStartKey(int row);
std::string LadderEndKey(int row);
std::string LadderMovieKey(int row);
// Puts the ladder's movie paths into the live store, in place of any there.
void StoreLadderMovies(CIniFile& live, const std::vector<std::string>& paths);
// The live store of a ladder just chosen: the slider at 0, the original, the
// choices and the movies, with the paths as given.
CIniFile LadderProjectStore(const std::string& original, const std::vector<std::string>& paths,
                            const OracleChoices& choices);
// More movies than this are taken for damage: the rest are left out, and told.
inline constexpr int kMaxLadderMovies = 100;

// The movies of a ladder, by number.
using LadderMovies = std::vector<std::unique_ptr<CAVIFile>>;

enum class MovieRole { kLow, kFast };

// What loading a project needs of the window beyond the stores and movies.
class ProjectLoadTarget {
 public:
  virtual ~ProjectLoadTarget() = default;
  // The window's part of the Reset command (Start and End, screens, popup
  // titles, oracle options); the stores and movies are reset by LoadProject.
  virtual void ResetView() = 0;
  // `movie` has just been opened from `path`: the slider range, the preview
  // screen and the popup title follow it.
  virtual void MovieOpened(MovieRole role, CAVIFile& movie, const std::string& path) = 0;
  // Moves the movie position slider, with redraw.
  virtual void MoveSlider(int position) = 0;
  // Start and End become 0 and the controls are refreshed.
  virtual void LoadFinished() = 0;
  // Where the load's messages are shown: movies that do not open, what was
  // mended.
  virtual MessageSink& Messages() = 0;
  // Something in the file was mended (rows outside their movie); by default
  // a warning through Messages().
  virtual void Warn(const std::string& text);
};

// The model part of the Reset command: the live store holds only
// "Slider" "Value" 0, the list is empty and both movies are closed.
void ResetProject(CIniFile& live, EncodingList& rows, CAVIFile& low, CAVIFile& fast);

// Writes the live store and the rows to `path`; the outcome of the write, so
// that the caller can report a failure and why. The file replaces an old one
// only once it is whole; a failure, a kill or a full disk keep the old one.
Status SaveProject(const CIniFile& live, const EncodingList& rows, const std::string& path);

// Resets the project, then rebuilds it from `path`. False when the file cannot
// be read: the project then stays reset. Movies that fail to open are
// shown through the target's Messages() and keep their paths in the live store.
bool LoadProject(const std::string& path, CIniFile& live, EncodingList& rows, CAVIFile& low,
                 CAVIFile& fast, ProjectLoadTarget& target);
// The same, with the ladder's movies opened into `ladder` (one object per
// movie, open or not) and kept open for the caller. Without it, as above, the
// ladder's rows are built while its movies are open and then closed; the live
// store keeps their paths either way, so saving again loses nothing.
bool LoadProject(const std::string& path, CIniFile& live, EncodingList& rows, CAVIFile& low,
                 CAVIFile& fast, LadderMovies& ladder, ProjectLoadTarget& target);

}  // namespace zembrel
