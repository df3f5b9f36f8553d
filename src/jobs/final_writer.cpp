// Mode 2: the final AVI, copied row by row of the encoding list from the movie
// each row names (LOW or FAST, or one movie of a ladder) as stored, first all
// video, then the matching audio.

#include <algorithm>
#include <vector>

#include "jobs/creation_job.h"
#include "jobs/encoding_list.h"
#include "jobs/job_progress.h"
#include "media/audio_chunks.h"
#include "media/movie_compatibility.h"
#include "oracle/progress_display.h"

namespace zembrel {
namespace {

constexpr int kProgressRange = 1000;
// A warning about rows names this many and counts the rest.
constexpr size_t kRowsNamed = 20;

}  // namespace

class FinalAviWriter {
 public:
  explicit FinalAviWriter(CCreationJob& job)
      : job_(job), host_(*job.host), output_(job.finalOutputFile) {}

  void Run();

 private:
  struct Row {
    std::string startText;
    std::string encoding;
    std::string time;
    int start = 0;
    int end = 0;
    int movie = kLowMovie;
    bool ladder = false;  // the movie is a number in the job's ladder
  };

  void ReadRows();
  std::vector<CAVIFile*> MoviesUsed() const;
  std::string Refusal() const;
  void StartProgress();
  void ShowProgress();
  bool VideoPass();
  bool AudioPass();
  bool CopyVideo(const Row& row);
  bool CopyAudio(const Row& row);
  CAVIStream* OutputStream(CAVIStream*& stream, CAVIFile& source, int number);
  bool PasteRange(CAVIStream& output, CAVIStream& source, int start, int end);
  bool CloseOutput();
  void EndFailed(const std::string& what, const MediaMessages& cause = {});
  void EndSucceeded();

  CAVIFile* SourceOf(const Row& row) const;
  std::string Tag(const Row& row) const;
  const std::string& OutputName() const { return job_.firstOutputName; }

  CCreationJob& job_;
  JobHost& host_;
  CAVIFile& output_;
  std::vector<Row> rows_;
  double scale_ = 0;
  int64_t done_ = 0;
  CAVIStream* video_ = nullptr;
  CAVIStream* audio_ = nullptr;
  std::vector<std::string> notAtKeyFrame_;
  MediaMessages cause_;  // of the paste that failed
};

void FinalAviWriter::Run() {
  if (!output_.GetWriter()) {
    EndFailed("Failed to create the final AVI File: " + OutputName() + "\r\n\r\n" +
              output_.GetCreateError());
    return;
  }
  ReadRows();
  if (std::string refusal = Refusal(); !refusal.empty()) {
    EndFailed(refusal);
    return;
  }
  StartProgress();
  if (!VideoPass() || !AudioPass() || !CloseOutput()) return;
  EndSucceeded();
}

// The rows as they stand, in list order, read as values the list's way.
void FinalAviWriter::ReadRows() {
  const EncodingList* list = job_.finalRows;
  int count = list ? list->RowCount() : host_.GetRowCount();
  for (int i = 0; i < count; ++i) {
    EncodingRow cells;
    for (int column : {kColumnStartFrame, kColumnEndFrame, kColumnTimeInterval, kColumnEncoding})
      cells[size_t(column)] = list ? list->Cell(i, column) : host_.GetCellText(i, column);
    RowValues values = ReadRowValues(cells);
    Row row;
    row.startText = cells[kColumnStartFrame];
    row.time = cells[kColumnTimeInterval];
    row.encoding = cells[kColumnEncoding];
    // There are no frames before 0; a row that claims some copies from 0.
    row.start = std::max(values.start, 0);
    row.end = values.end;
    row.movie = values.movie;
    row.ladder = IsLadderRow(cells);
    rows_.push_back(std::move(row));
  }
}

// The movies rows copy frames from, each once, in row order.
std::vector<CAVIFile*> FinalAviWriter::MoviesUsed() const {
  std::vector<CAVIFile*> movies;
  for (const Row& row : rows_) {
    CAVIFile* source = SourceOf(row);
    if (source && row.end > row.start &&
        std::find(movies.begin(), movies.end(), source) == movies.end()) {
      movies.push_back(source);
    }
  }
  return movies;
}

// Why the rows cannot be written at all: rows of a ladder whose movies the
// job was not given (a ladder's rows in a job of LOW and FAST) or did not
// open (their frames would be missing from a final told as written), or
// movies that cannot be mixed; the empty text when they can.
std::string FinalAviWriter::Refusal() const {
  std::vector<std::string> unknown, closed;
  for (const Row& row : rows_) {
    std::string named = "Start Frame " + row.startText + " (" + row.encoding + ")";
    CAVIFile* source = SourceOf(row);
    if (row.ladder && !source) unknown.push_back(named);
    if (row.ladder && source && !source->IsOpen() && row.end > row.start) closed.push_back(named);
  }
  if (!unknown.empty()) {
    return "These rows name a movie of a ladder that this job was not given, so nothing was "
           "written:\r\n" +
           ListAtMost(unknown, kRowsNamed, "\r\n", "\r\n");
  }
  if (!closed.empty()) {
    return "These rows name a movie of the ladder that did not open, so nothing was "
           "written:\r\n" +
           ListAtMost(closed, kRowsNamed, "\r\n", "\r\n");
  }
  return MixRefusal(MoviesUsed());
}

// A ladder row names its movie by number; one beyond the ladder has none.
CAVIFile* FinalAviWriter::SourceOf(const Row& row) const {
  if (!row.ladder) return row.movie == kLowMovie ? job_.lowMovie : job_.fastMovie;
  if (row.movie < 0 || size_t(row.movie) >= job_.ladderMovies.size()) return nullptr;
  return job_.ladderMovies[size_t(row.movie)];
}

std::string FinalAviWriter::Tag(const Row& row) const {
  if (row.ladder) return " (Movie " + std::to_string(row.movie) + ")";
  return row.movie == kLowMovie ? " (Low)" : " (Fast)";
}

// Every frame counts twice, once per pass. Rows covering no frames at all
// leave the bar at 0 until the end instead of dividing by zero.
void FinalAviWriter::StartProgress() {
  host_.SetProgressRange(kProgressRange);
  ShowProgressAt(host_, 0, kProgressRange);
  int64_t total = 0;
  for (const Row& row : rows_) total += int64_t(row.end) - row.start;
  scale_ = total != 0 ? kProgressRange / (2.0 * double(total)) : 0;
  done_ = 0;
}

// Rows running backwards could take the bar outside its range; it stays inside.
void FinalAviWriter::ShowProgress() {
  double p = std::clamp(double(done_) * scale_, 0.0, double(kProgressRange));
  ShowProgressAt(host_, int(p), kProgressRange);
}

bool FinalAviWriter::VideoPass() {
  for (const Row& row : rows_) {
    ShowProgress();
    done_ += int64_t(row.end) - row.start;
    host_.SetStatusText("Writing Video: " + row.time + Tag(row));
    if (!CopyVideo(row)) return false;
  }
  return true;
}

bool FinalAviWriter::AudioPass() {
  for (const Row& row : rows_) {
    ShowProgress();
    done_ += int64_t(row.end) - row.start;
    host_.SetStatusText("Writing Audio: " + row.time + Tag(row));
    if (!CopyAudio(row)) return false;
  }
  return true;
}

bool FinalAviWriter::CopyVideo(const Row& row) {
  CAVIFile* source = SourceOf(row);
  CAVIStream* frames = source ? source->GetStream(source->GetFirstVideo()) : nullptr;
  if (!frames) return true;
  if (!OutputStream(video_, *source, source->GetFirstVideo())) {
    EndFailed("Failed to create the video stream of the final AVI File: " + OutputName());
    return false;
  }
  // The oracle cuts at the LOW movie's key frames; the FAST movie may have none there.
  if (row.start < std::min(row.end, frames->GetLength()) && !frames->IsKeyFrame(row.start)) {
    notAtKeyFrame_.push_back("Start Frame " + row.startText + " (" + row.encoding + ")");
  }
  if (!PasteRange(*video_, *frames, row.start, row.end)) {
    EndFailed("Writing the video of the final AVI File failed: " + OutputName(), cause_);
    return false;
  }
  return true;
}

// The audio that plays during the row's frames in the row's own movie.
bool FinalAviWriter::CopyAudio(const Row& row) {
  CAVIFile* source = SourceOf(row);
  CAVIStream* sound = source ? source->GetStream(source->GetFirstAudio()) : nullptr;
  if (!sound) return true;
  if (!OutputStream(audio_, *source, source->GetFirstAudio())) {
    EndFailed("Failed to create the audio stream of the final AVI File: " + OutputName());
    return false;
  }
  CAVIStream* frames = source->GetStream(source->GetFirstVideo());
  int first = sound->SampleFromStream(frames, row.start);
  int end = sound->SampleFromStream(frames, row.end);
  if (!PasteRange(*audio_, *sound, first, end)) {
    EndFailed("Writing the audio of the final AVI File failed: " + OutputName(), cause_);
    return false;
  }
  return true;
}

// The output's streams are copies (header and format) of the first source
// stream of their kind.
CAVIStream* FinalAviWriter::OutputStream(CAVIStream*& stream, CAVIFile& source, int number) {
  if (stream) return stream;
  std::unique_ptr<CAVIStream> copy = source.CreateStreamCopy(output_, number, nullptr);
  if (!copy) return nullptr;
  stream = copy.get();
  output_.AddStream(std::move(copy));
  return stream;
}

// False once a write failed, the messages of the paste that failed in
// `cause_`; a full disk will not take the rest either. The messages of the
// pastes that went on (a frame that could not be read) are shown as they come.
// Every video frame is written, an unreadable one as a dropped frame, so a
// frame missing from the output is a failed write too.
bool FinalAviWriter::PasteRange(CAVIStream& output, CAVIStream& source, int start, int end) {
  // Paste stops at the source's end too; clipping here spares empty calls.
  end = std::min(end, source.GetLength());
  // One chunk a Paste call: the same chunks as one call, with a pause point
  // and a failure check between them.
  int piece = PasteChunkSamples(source);
  bool video = source.GetType() == kStreamTypeVideo;
  for (int64_t pos = start; pos < end; pos += piece) {
    job_.PausePoint();
    int last = int(std::min<int64_t>(pos + piece, end));
    int64_t before = output.GetLength();
    MediaMessages pasted = output.Paste(&source, int(pos), last, false);
    if (output_.GetWriter()->failed() || job_.abort.load() ||
        (video && output.GetLength() - before != last - pos)) {
      cause_ = std::move(pasted);
      return false;
    }
    job_.Tell(pasted);
  }
  return true;
}

// The bytes reach the disk here, laid out interleaved: this is the long part
// of the run, shown as a phase of its own.
bool FinalAviWriter::CloseOutput() {
  Status closed =
      CloseShowingProgress(output_, host_, kProgressRange, [this] { job_.PausePoint(); });
  if (!closed) {
    EndFailed("Writing the final AVI File failed: " + closed.message());
    return false;
  }
  return true;
}

// Nothing is left under the final name: the writer drops what it holds.
// The messages that made it fail come first, as the paste gave them.
void FinalAviWriter::EndFailed(const std::string& what, const MediaMessages& cause) {
  if (!cause.empty()) job_.Fail(what, cause);
  output_.Discard();
  host_.SetStatusText("Writing failed!");
  if (cause.empty()) job_.Fail(what);
}

void FinalAviWriter::EndSucceeded() {
  host_.SetStatusText("Writing Sucessfull!");
  ShowProgressAt(host_, kProgressRange, kProgressRange);
  if (notAtKeyFrame_.empty()) return;
  std::string text =
      "These rows do not start at a key frame of their movie; they were copied as given, "
      "so the final AVI may show broken frames after their start:\r\n";
  job_.Warn(text + ListAtMost(notAtKeyFrame_, kRowsNamed, "\r\n", "\r\n"));
}

void CCreationJob::WriteFinal() {
  if (!host) {
    Fail("The final AVI needs the window's encoding list.");
    return;
  }
  FinalAviWriter(*this).Run();
}

}  // namespace zembrel
