#include "media/cavi_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "avi/file_io.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

// Whether the file is (or means to be) an AVI, for our own reader: a RIFF
// AVI header, or no regular file to look at (none, a folder, a FIFO that
// must not be waited for), whose refusal that reader words.
bool LooksLikeAvi(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return true;
  std::ifstream file(name, std::ios::binary);
  char head[12] = {};
  if (!file.read(head, sizeof(head))) return true;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

}  // namespace

CAVIFile::CAVIFile() = default;

CAVIFile::~CAVIFile() {
  // A written file that was never closed is dropped, not completed: its maker
  // did not get as far as saying it was done.
  Discard();
}

namespace {

// The reader names the file in its reasons; the message names it once,
// first: "x.avi: no movi list", "not an AVI file: x.avi" and "cannot open
// x.avi: No such file" lose the name and what joined it.
std::string ReasonWithoutName(std::string reason, const std::string& name) {
  if (name.empty()) return reason;
  if (reason.rfind(name + ": ", 0) == 0) return reason.substr(name.size() + 2);
  if (size_t at = reason.find(" " + name); at != std::string::npos) {
    size_t end = at + 1 + name.size();
    bool joined = at > 0 && reason[at - 1] == ':';  // "...: x.avi"
    return reason.erase(joined ? at - 1 : at, end - (joined ? at - 1 : at));
  }
  return reason;
}

}  // namespace

bool CAVIFile::Open(const std::string& name) {
  if (open_) Discard();
  fileName_ = name;
  openName_ = name;
  openError_.clear();
  openMessages_.clear();
  openFileWarnings_.clear();
  auto reader = AviReader::Open(name);
  if (!reader) {
    return FailOpen("Failed to open AVI File: " + name + "\r\n\r\n" +
                    ReasonWithoutName(reader.message(), name));
  }
  reader_ = std::move(reader.value());
  open_ = true;
  fileInfo_ = reader_->fileInfo();
  for (size_t i = 0; i < reader_->StreamCount(); ++i) {
    auto stream = std::make_unique<CAVIStream>();
    stream->Open(reader_, int(i));
    stream->SetIndex(int(i));
    if (stream->GetType() == kStreamTypeVideo && firstVideo_ < 0) firstVideo_ = int(i);
    if (stream->GetType() == kStreamTypeAudio && firstAudio_ < 0) firstAudio_ = int(i);
    streams_[uint16_t(i)] = std::move(stream);
  }
  streamCount_ = int(streams_.size());
  openFileWarnings_ = reader_->warnings();
  return true;
}

bool CAVIFile::FailOpen(std::string why) {
  openError_ = std::move(why);
  openMessages_.push_back({openError_});
  return false;
}

bool CAVIFile::OpenOriginal(const std::string& name, const AudioOptions& audio, int fps) {
  bool avi = LooksLikeAvi(name);
  if (!(avi ? Open(name) : OpenDemuxed(name, fps))) return false;
  if (avi && fps > 0) {
    openMessages_.push_back({name + ": an AVI original keeps its own frame rate; --fps " +
                                 std::to_string(fps) + " is for movies in other containers.",
                             "Warning"});
  }
  Status made = ReplaceAudio(audio);
  if (made) return true;
  // Audio the user chose a form for must have it; otherwise the movie goes
  // on without its audio, and the user is told.
  if (audio.choice != AudioChoice::kAuto) {
    Discard();
    return FailOpen("Failed to open the movie " + name + ": " + made.message() + ".");
  }
  openMessages_.push_back({name + ": its audio is left out: " + made.message() + ".", "Warning"});
  return true;
}

bool CAVIFile::OpenDemuxed(const std::string& name, int fps) {
  if (open_) Discard();
  openName_ = name;
  openError_.clear();
  openMessages_.clear();
  openFileWarnings_.clear();
  bool conversionHelps = false;
  auto movie = DemuxedMovie::Open(name, &conversionHelps, fps);
  if (!movie) {
    std::string hint = conversionHelps ? "\r\nAn AVI converted from it will open: ffmpeg -i IN "
                                         "-c:v ffv1 -c:a pcm_s16le OUT.avi"
                                       : "";
    return FailOpen("Failed to open the movie " + name + ": " + movie.message() + "." + hint);
  }
  movie_ = std::move(*movie);
  fileName_ = name;
  open_ = true;
  auto video = std::make_unique<CAVIStream>();
  video->Open(movie_, 0);
  video->SetIndex(0);
  firstVideo_ = 0;
  fileInfo_ = AviFileInfo{};
  fileInfo_.streams = 1;
  fileInfo_.width = uint32_t(movie_->width());
  fileInfo_.height = uint32_t(movie_->height());
  fileInfo_.scale = movie_->scale();
  fileInfo_.rate = movie_->rate();
  fileInfo_.length = video->GetHeader().length;
  fileInfo_.fileType = movie_->containerName();
  streams_[0] = std::move(video);
  streamCount_ = 1;
  return true;
}

// The audio the original's first audio stream becomes in LOW and FAST. An
// AVI's stays as our reader reads it where an AVI carries it well (or the
// user asked to copy it). Audio that cannot be made is left out.
Status CAVIFile::ReplaceAudio(const AudioOptions& options) {
  if (reader_) {
    CAVIStream* audio = GetStream(firstAudio_);
    if (!audio || options.choice == AudioChoice::kCopy) return Status::Ok();
    Result<WaveFormat> wave = ParseWaveFormat(audio->GetFormat());
    if (options.choice == AudioChoice::kAuto && wave && AviCarriesWell(wave->formatTag))
      return Status::Ok();
  }
  auto made = AviAudio::Open(fileName_, options);
  if (!made) {
    if (reader_ && firstAudio_ >= 0) streams_.erase(uint16_t(firstAudio_));
    firstAudio_ = -1;
    return made.status();
  }
  if (!*made) return Status::Ok();
  int number = reader_ ? firstAudio_ : 1;
  auto stream = std::make_unique<CAVIStream>();
  stream->Open(std::shared_ptr<const AviAudio>(*made), number);
  stream->SetIndex(number);
  streams_[uint16_t(number)] = std::move(stream);
  if (!reader_) {
    firstAudio_ = number;
    streamCount_ = 2;
    fileInfo_.streams = 2;
  }
  return Status::Ok();
}

Status CAVIFile::Close() {
  streams_.clear();
  Status outcome;
  if (writer_) {
    outcome = writer_->Close(closeProgress_);
    writer_.reset();
  }
  reader_.reset();
  movie_.reset();
  fileName_.clear();
  streamCount_ = 0;
  firstVideo_ = -1;
  firstAudio_ = -1;
  open_ = false;
  return outcome;
}

void CAVIFile::Discard() {
  if (writer_) writer_->Abandon();
  // An abandoned writer has nothing left to complete: its Close only says so.
  static_cast<void>(Close());
}

// The old file is not deleted first: the writer replaces it in one rename
// once the new file is whole, so a failure or a kill keeps it.
bool CAVIFile::Create(const std::string& name, WriteMode mode) {
  Discard();
  fileName_ = name;
  createError_.clear();
  AviWriterOptions options;
  options.inPlace = mode == WriteMode::kInPlace;
  auto writer = AviWriter::Create(name, options);
  if (!writer) {
    createError_ = writer.message();
    return false;
  }
  writer_ = std::move(writer.value());
  open_ = true;
  return true;
}

CAVIStream* CAVIFile::GetStream(int number) {
  // Checked before the cast to 16 bits, where 65536 would become 0 and find the first stream.
  if (number < 0 || number > 0xFFFF) return nullptr;
  auto it = streams_.find(uint16_t(number));
  return it == streams_.end() ? nullptr : it->second.get();
}

int CAVIFile::AddStream(std::unique_ptr<CAVIStream> stream) {
  if (!stream) return -1;
  // Streams are not removed singly, so the keys run from 0 without gaps and the size is the next
  // free number: after 0 and 1 comes 2.
  int number = int(streams_.size());
  stream->SetIndex(number);
  if (stream->GetType() == kStreamTypeVideo && firstVideo_ < 0) firstVideo_ = number;
  if (stream->GetType() == kStreamTypeAudio && firstAudio_ < 0) firstAudio_ = number;
  streams_[uint16_t(number)] = std::move(stream);
  ++streamCount_;
  return number;
}

std::unique_ptr<CAVIStream> CAVIFile::CreateStreamCopy(CAVIFile& destination, int number,
                                                       const std::vector<uint8_t>* format) {
  CAVIStream* stream = GetStream(number);
  if (!stream) return nullptr;
  return stream->CreateCopy(destination, format);
}

MediaMessages CAVIFile::PasteInto(CAVIStream* source, int number, int start, int end) {
  CAVIStream* stream = GetStream(number);
  if (!stream) return {};
  return stream->Paste(source, start, end, false);
}

void CAVIFile::DrawAll(DrawSurface& window, int frame) {
  for (auto& [number, stream] : streams_) stream->Draw(window, frame);
}

int CAVIFile::PrevKeyFrame(int number, int frame) {
  CAVIStream* stream = GetStream(number);
  // -1 stands for a missing stream, as it does in NextKeyFrame, SampleToTime and GetRangeBytes.
  // IsKeyFrame answers false instead, which looks the same as a frame that is no key frame.
  return stream ? stream->PrevKeyFrame(frame) : -1;
}

int CAVIFile::NextKeyFrame(int number, int frame) {
  CAVIStream* stream = GetStream(number);
  return stream ? stream->NextKeyFrame(frame) : -1;
}

bool CAVIFile::IsKeyFrame(int number, int frame) {
  CAVIStream* stream = GetStream(number);
  return stream ? stream->IsKeyFrame(frame) : false;
}

int CAVIFile::SampleToTime(int number, int sample) {
  CAVIStream* stream = GetStream(number);
  return stream ? stream->SampleToTime(sample) : -1;
}

int64_t CAVIFile::GetRangeBytes(int number, int first, int end) {
  CAVIStream* stream = GetStream(number);
  return stream ? stream->GetRangeBytes(first, end) : -1;
}

bool ShowOpenMessages(MessageSink& sink, const CAVIFile& file, bool opened) {
  if (!file.OpenFileWarnings().empty())
    sink.ShowFileWarnings(file.OpenName(), file.OpenFileWarnings());
  ShowMessages(sink, file.OpenMessages());
  return opened;
}

FrameRect CAVIFile::GetFrameRect() const {
  if (!open_) return FrameRect{-1, -1, -1, -1};
  return FrameRect{0, 0, int32_t(fileInfo_.width), int32_t(fileInfo_.height)};
}

std::unique_ptr<CAVIStream> CAVIFile::CreateVideoStream(const BitmapInfoHeader& header,
                                                        int framesPerSecond) {
  AviStreamInfo info;
  info.fccType = fourcc::kVids;
  info.fccHandler = 0;
  // An AVI rate is rate divided by scale, so a scale of 1 makes rate plain frames per second: 25
  // is stored as 25/1.
  info.scale = 1;
  info.rate = uint32_t(framesPerSecond);
  info.suggestedBufferSize = header.sizeImage;
  // A bitmap header marks top-down rows by a negative height, but the frame needs the plain size:
  // -480 becomes 480.
  info.frame = FrameRect{0, 0, header.width, header.height < 0 ? -header.height : header.height};
  auto stream = std::make_unique<CAVIStream>();
  if (!stream->CreateInFile(*this, info)) return nullptr;
  return stream;
}

}  // namespace zembrel
