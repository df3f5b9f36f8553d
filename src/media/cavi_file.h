#pragma once

// The program's handle on one AVI file, read or written: one CAVIStream per
// stream, the first video and first audio stream, creation of new files and
// streams, and stream operations by stream number.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"
#include "avi/writer.h"
#include "media/cavi_stream.h"
#include "media/messages.h"

namespace zembrel {

// How a created file is written: laid out when it is closed, whatever the
// order of the appends; or in place as samples are appended, which needs no
// spool beside it but wants the appends in time order.
enum class WriteMode { kLaidOutOnClose, kInPlace };

class CAVIFile {
 public:
  CAVIFile();
  virtual ~CAVIFile();
  CAVIFile(const CAVIFile&) = delete;
  CAVIFile& operator=(const CAVIFile&) = delete;

  // Opens an AVI file; false when it cannot be read. What the user is to
  // hear of it either way is in OpenMessages and OpenFileWarnings, for the
  // caller to show (ShowOpenMessages).
  bool Open(const std::string& name);
  // Opens an original movie: an AVI as Open does, a movie in any other
  // container FFmpeg reads through its demuxer, read only, its video as
  // stream 0. The message of a failure names the file and the reason once.
  // Its audio becomes what an AVI carries well, as `audio` says (AviAudio);
  // an AVI's PCM, MP3 or AC3 stays as it is.
  // `fps` (above 0): the rate of the movies written from a movie in another
  // container, its pictures taken at it (DemuxedMovie::Open).
  bool OpenOriginal(const std::string& name, const AudioOptions& audio = {}, int fps = 0);
  // What the last Open or OpenOriginal has for the user, in order: its
  // failure, or its warnings (an --fps that does not apply, audio left out).
  const MediaMessages& OpenMessages() const { return openMessages_; }
  // What the reader repaired or left out of the file the last Open read, and
  // the name it was asked to open (kept when a failure closes the file).
  const std::vector<std::string>& OpenFileWarnings() const { return openFileWarnings_; }
  const std::string& OpenName() const { return openName_; }
  // Closes the file. For a written file this completes it on disk; the outcome
  // says whether that worked (a read file always closes fine).
  Status Close();
  // Closes the file without completing it: a written file is abandoned, so its
  // name keeps what it had; a read file just closes. For a file whose outcome
  // no one waits for (a run that failed or stopped, a movie put aside).
  void Discard();
  // A new file for writing. An existing file of that name stays as it was
  // until Close completes the new one, and stays for good if it is not.
  bool Create(const std::string& name, WriteMode mode = WriteMode::kLaidOutOnClose);
  // Why the last Open or OpenOriginal failed, as its message says it.
  const std::string& GetOpenError() const { return openError_; }
  // Why the last Create failed.
  const std::string& GetCreateError() const { return createError_; }

  CAVIStream* GetStream(int number);
  int AddStream(std::unique_ptr<CAVIStream> stream);
  std::unique_ptr<CAVIStream> CreateStreamCopy(CAVIFile& destination, int number,
                                               const std::vector<uint8_t>* format = nullptr);
  // Paste into stream `number`; nothing when there is no such stream.
  MediaMessages PasteInto(CAVIStream* source, int number, int start, int end);
  void DrawAll(DrawSurface& window, int frame);

  int PrevKeyFrame(int number, int frame);
  int NextKeyFrame(int number, int frame);
  bool IsKeyFrame(int number, int frame);
  int SampleToTime(int number, int sample);
  int64_t GetRangeBytes(int number, int first, int end);

  int GetFileLength() const { return int(fileInfo_.length); }
  int GetFirstVideo() const { return firstVideo_; }
  int GetFirstAudio() const { return firstAudio_; }
  bool IsOpen() const { return open_; }
  const std::string& GetFileName() const { return fileName_; }
  int GetStreamCount() const { return streamCount_; }
  FrameRect GetFrameRect() const;
  const AviFileInfo& GetFileInfo() const { return fileInfo_; }

  std::unique_ptr<CAVIStream> CreateVideoStream(const BitmapInfoHeader& header,
                                                int framesPerSecond);

  // The file being read or written; null when closed or of the other kind.
  const std::shared_ptr<const AviReader>& GetReader() const { return reader_; }
  // The movie being read through the demuxer; null for an AVI.
  const std::shared_ptr<const DemuxedMovie>& GetMovie() const { return movie_; }
  AviWriter* GetWriter() const { return writer_.get(); }
  // Progress of completing a written file in Close.
  void SetCloseProgress(AviWriter::Progress progress) { closeProgress_ = std::move(progress); }

 private:
  bool open_ = false;
  std::map<uint16_t, std::unique_ptr<CAVIStream>> streams_;
  std::string fileName_;
  int streamCount_ = 0;
  std::shared_ptr<const AviReader> reader_;
  std::shared_ptr<const DemuxedMovie> movie_;
  std::unique_ptr<AviWriter> writer_;
  AviFileInfo fileInfo_;
  int firstVideo_ = -1;
  int firstAudio_ = -1;
  AviWriter::Progress closeProgress_;
  std::string createError_;
  std::string openError_;
  MediaMessages openMessages_;
  std::string openName_;
  std::vector<std::string> openFileWarnings_;

  bool OpenDemuxed(const std::string& name, int fps);
  bool FailOpen(std::string why);
  Status ReplaceAudio(const AudioOptions& options);
};

// Shows what opening `file` had for the user through `sink`: the reader's
// repairs of the file, then the failure or the warnings. Returns `opened`,
// so that a call reads `if (!ShowOpenMessages(sink, file, file.Open(name)))`.
bool ShowOpenMessages(MessageSink& sink, const CAVIFile& file, bool opened);

}  // namespace zembrel
