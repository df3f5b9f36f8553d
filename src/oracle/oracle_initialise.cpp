// The oracle's first stage: the interval division and the oracle file.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <optional>

#include "oracle/common_key_frames.h"
#include "oracle/oracle.h"
#include "oracle/oracle_file.h"
#include "oracle/oracle_movies.h"

namespace zembrel {

bool COracle::Initialise(const std::string& oracleFileName) {
  failed = false;
  failure.clear();
  hasMetrics_ = false;
  wroteOracleFile_ = false;
  fileName_ = oracleFileName;
  host->SetStatusText("Initialising Oracle ...");
  if (!CheckMovies(oracleFileName)) {
    ClearIntervals();
    return true;
  }
  bool reading = file_->OpenForReading(oracleFileName);
  if (reading && file_->IsRegularFile() && HoldsOtherMovies()) {
    Tell("The oracle file " + oracleFileName +
             " held the values of other movies; the oracle measures the new movies again.",
         "Oracle");
    file_->Discard();
    reading = false;
  }
  if (!reading && !CreateOracleFile()) {
    ClearIntervals();
    return true;
  }
  StartStage();
  ClearIntervals();
  fileLength_ = file_->Length();
  bytesRemaining_ = fileLength_;
  lowVideo_ = FirstVideoStream(lowMovie);
  fastVideo_ = FirstVideoStream(fastMovie);
  lowAudio_ = FirstAudioStream(lowMovie);

  std::vector<std::pair<int, int>> bounds = DivideIntoIntervals(lowMovie.GetFileLength());
  // A file from other movies, or one cut short, cannot give every interval its
  // values: measure again rather than use what happens to be there.
  if (reading && fileLength_ < 2 * kValueSize * int64_t(bounds.size())) {
    Tell("The oracle file " + oracleFileName +
             " holds values for fewer intervals than the LOW movie has; measuring again.",
         "Oracle");
    file_->Discard();
    reading = false;
    if (!CreateOracleFile()) return true;
    fileLength_ = 0;
    bytesRemaining_ = 0;
  }
  if (AddIntervals(bounds, reading)) {
    EndStage();
    metricsBeside_ = file_->IsRegularFile();
    if (reading)
      LoadMetrics(bounds);
    else if (!Measure())
      failed = true;
  }
  // A failed measurement never takes the file's name: an incomplete file is
  // never reused, and an old one stays as it was.
  if (failed) file_->Discard();
  CloseOracleFile();
  wroteOracleFile_ = !reading && !failed;
  if (!reading && !failed) SaveMetrics();
  return !reading;
}

// What every run needs: a file name and two movies to divide and size.
bool COracle::CheckMovies(const std::string& oracleFileName) {
  if (oracleFileName.empty()) {
    Fail(
        "No oracle file is given. Choose the file for the oracle's values and run the oracle "
        "again.");
    return false;
  }
  for (CAVIFile* movie : {&lowMovie, &fastMovie}) {
    if (FirstVideoStream(*movie)) continue;
    Fail(std::string("The ") + (movie == &lowMovie ? "LOW" : "FAST") + " movie" +
         NamedMovie(*movie) +
         " is not open or has no video stream. Open it and run the oracle again.");
    return false;
  }
  return true;
}

// The values are those of the movies the metrics file beside them names.
// Without one, a file written before any of the movies cannot be theirs; a
// file whose movies cannot be told is taken as theirs.
bool COracle::HoldsOtherMovies() {
  std::array<MovieIdentity, 3> movies = MovieIdentities();
  bool originalKnown = originalMovie.IsOpen();
  if (std::optional<std::array<MovieIdentity, 3>> named = ReadMetricsMovies(MetricsFileName()))
    return !SameMovies(*named, movies, originalKnown);
  struct stat info;
  if (::stat(fileName_.c_str(), &info) != 0) return false;
  int64_t written = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  for (MetricsMovie m : {kMetricsLow, kMetricsFast, kMetricsOriginal}) {
    if (m == kMetricsOriginal && !originalKnown) continue;
    if (movies[m].modifiedNs > written) return true;
  }
  return false;
}

bool COracle::CreateOracleFile() {
  Status created = file_->Create(fileName_);
  if (!created) {
    Fail("The oracle file " + fileName_ + " can neither be read nor created: " + created.message() +
         ".");
    return false;
  }
  return true;
}

// The first interval starts at frame 0, every further one at a frame both
// movies can start from; the last ends at the movie's length.
std::vector<std::pair<int, int>> COracle::DivideIntoIntervals(int total) {
  return CommonKeyFrameIntervals(*lowVideo_, fastVideo_, total);
}

bool COracle::AddIntervals(const std::vector<std::pair<int, int>>& bounds, bool reading) {
  for (auto [start, end] : bounds) {
    double low = -1.0;
    double fast = -1.0;
    if (reading && !(ReadValue(low) && ReadValue(fast))) return false;
    AddInterval(low, fast, start, end);
    int position =
        fileLength_ == 0
            ? 0
            : int(double(fileLength_ - bytesRemaining_) * (10000.0 / double(fileLength_)));
    SetPosition(position);
  }
  return true;
}

bool COracle::CloseOracleFile() {
  bool writing = file_->IsOpen() && !file_->IsReading();
  Status closed = file_->Close();
  if (closed || !writing || failed) return true;
  Fail("Could not write the oracle file " + fileName_ + ": " + closed.message() + ".");
  return false;
}

bool COracle::ReadValue(double& value) {
  Result<double> read = file_->ReadValue();
  bytesRemaining_ -= kValueSize;
  if (!read) {
    Fail("Could not read the oracle file " + fileName_ + ": " + read.message() + ".");
    return false;
  }
  value = *read;
  return true;
}

bool COracle::WriteValue(double value) {
  Status written = file_->WriteValue(value);
  if (!written) {
    Fail("Could not write the oracle file " + fileName_ + ": " + written.message() + ".");
    return false;
  }
  return true;
}

}  // namespace zembrel
