#pragma once

// One stream of an AVI file, read or written: its header and format, decoded
// frames, key frames, times, and the appending of sample ranges from another
// stream, which is how every AVI the program writes is put together. Always
// owned by a CAVIFile.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"
#include "avi/writer.h"
#include "codec/avi_audio.h"
#include "codec/demuxed_movie.h"
#include "codec/frame_decoder.h"
#include "media/messages.h"

namespace zembrel {

class CAVIFile;

inline constexpr int kStreamTypeNone = -1;
inline constexpr int kStreamTypeVideo = 1;
inline constexpr int kStreamTypeAudio = 2;

// A surface that shows decoded frames (the window's preview screens).
class DrawSurface {
 public:
  virtual ~DrawSurface() = default;
  virtual FrameRect ClientRect() const = 0;
  // Shows the packed bitmap `dib`, all of it, stretched to `target`.
  virtual void DrawBitmap(std::span<const uint8_t> dib, const FrameRect& target) = 0;
};

class CAVIStream {
 public:
  CAVIStream();
  virtual ~CAVIStream();
  CAVIStream(const CAVIStream&) = delete;
  CAVIStream& operator=(const CAVIStream&) = delete;

  // Opens the object on stream `number` of a file being read.
  bool Open(std::shared_ptr<const AviReader> reader, int number);
  // Opens the object on stream `number` of a file being written.
  bool Open(AviWriter* writer, int number);
  // Opens the object on the video of a movie in another container: read
  // only, an original to decode, never copied from.
  bool Open(std::shared_ptr<const DemuxedMovie> movie, int number);
  // Opens the object on stream `number` of `file` as it is read, with a
  // decoder of its own (for another thread).
  bool OpenLike(const CAVIFile& file, int number);
  // Opens the object on audio made for an AVI from an original's (AviAudio):
  // read only, copied from as an AVI's audio is.
  bool Open(std::shared_ptr<const AviAudio> audio, int number);
  // Makes the samples of such audio, once; fine for every other stream.
  Status LoadSamples();
  void Close();

  // A new stream in `destination` with this stream's header and either this
  // stream's format (`format` null) or the given one; not registered with the
  // destination (the caller passes it to AddStream). None when it cannot be made.
  std::unique_ptr<CAVIStream> CreateCopy(CAVIFile& destination,
                                         const std::vector<uint8_t>* format = nullptr);
  // Creates a stream with `header` in the written file and opens this object on it.
  bool CreateInFile(CAVIFile& file, const AviStreamInfo& header);
  // Sets the format or the header of a written stream.
  bool SetFormat(std::span<const uint8_t> format);
  bool SetHeader(const AviStreamInfo& header);

  // Appends samples start .. end-1 of `source` to the end of this stream.
  // Says what went wrong: a sample that could not be read (a video frame is
  // then written empty, so the frames after it keep their numbers), a
  // failed write (the writer then fails), a source that cannot be copied.
  MediaMessages Paste(CAVIStream* source, int start, int end, bool silence);

  void Draw(DrawSurface& window, int frame);

  int NextKeyFrame(int frame);
  int PrevKeyFrame(int frame);
  bool IsKeyFrame(int frame);
  // The frame decoding must start from for `frame` to come out exactly, as the
  // decoder starts there on a jump: `frame` itself for intra-only video, the
  // nearest key frame at or before it where key frames stand on their own, an
  // earlier key frame where B-frames after a key frame show before it (MPEG-4
  // and H.264 open GOPs), and 0 where the pictures cannot tell (a jump then
  // starts at the key frame as marked). A key frame stands on its own when
  // this answers itself for it.
  // -1 outside the stream and for streams other than video being read.
  int DecodeStartFrame(int frame);
  int SampleToTime(int sample);
  int TimeToSample(int time);
  int SampleFromStream(CAVIStream* other, int sample);

  int GetLength();
  int GetStart();
  int GetFrameBytes(int frame);
  // 64-bit: the stored bytes of a long range of uncompressed frames pass 2 GB.
  int64_t GetRangeBytes(int first, int end);
  int GetRate();
  // The whole rate nearest rate/scale (30 for 30000/1001, where GetRate
  // cuts to 29): the rate of movies written from this one's frames, one for
  // one, so that they last as long as its audio.
  int NearestWholeRate();

  // Packed decoded frame, valid until the next decode on this stream; null when
  // no frame was decoded (the reason is in LastDecodeError()).
  const uint8_t* GetFrame(int frame);
  // The pixels of `frame` in the frame's own format, rows padded to 4 bytes,
  // into `buffer`, which is reused from call to call. Null on a failed decode
  // (NoBitmapMessage says why); `sizeOut` is then not written.
  uint8_t* GetBitmapBuffer(int frame, int* sizeOut, std::vector<uint8_t>& buffer);

  // The pixels GetBitmapBuffer gives, in `buffer` laid out as the decoder had
  // them (`rows` says how) and, with `planes`, the frame's Y'CbCr planes from
  // the same decode, `havePlanes` saying whether they came (as GetFramePlanes
  // would). With `lent`, a decoder that can lend its picture leaves the rows
  // to RowBandConverter: `lent` holds the picture and `rows` is empty. False
  // on a failed decode (NoBitmapMessage says why).
  bool GetPixelRows(int frame, int* sizeOut, std::vector<uint8_t>& buffer, PixelRows& rows,
                    YuvPicture* planes, bool* havePlanes, LentPicture* lent = nullptr);

  // The decoded Y'CbCr 4:2:0 planes of `frame` (see FrameDecoder::CopyPlanes).
  // False on a failed decode, the reason in LastDecodeError(); the bitmap of
  // the same frame has its message already.
  bool GetFramePlanes(int frame, YuvPicture& picture);

  // Reads samples like the platform's stream read (no buffer: sizes only).
  Status Read(int start, int samples, uint8_t* buffer, int bufferSize, int* bytesRead,
              int* samplesRead);
  // Appends one sample of bytes to a written stream (flags 0x10: key frame).
  Status Write(std::span<const uint8_t> data, int flags);

  int GetType() const { return type_; }
  int GetSampleSize() const { return int(header_.sampleSize); }
  const AviStreamInfo& GetHeader() const { return header_; }
  const std::vector<uint8_t>& GetFormat() const { return format_; }
  int GetFormatSize() const { return int(format_.size()); }
  // Block align of an audio format, 0 for other streams.
  int GetBlockAlign() const;
  int GetIndex() const { return number_; }
  void SetIndex(int number) { number_ = number; }
  bool IsReadable() const { return reader_ != nullptr || movie_ != nullptr || audio_ != nullptr; }
  // Read through a demuxer, not our AVI reader: its frames cannot be copied.
  bool IsDemuxed() const { return movie_ != nullptr; }
  bool IsWritable() const { return writer_ != nullptr; }
  const std::string& LastDecodeError() const { return lastDecodeError_; }
  // The message for the user of a frame GetBitmapBuffer or GetPixelRows could
  // not decode.
  MediaMessage NoBitmapMessage() const;

 private:
  class StreamFrameSource;

  void PasteVideo(CAVIStream* source, int start, int end, MediaMessages& messages);
  void PasteAudio(CAVIStream* source, int start, int end, bool silence, MediaMessages& messages);
  Status PasteHeldAudio(const AviAudio& audio, int start, int end);
  bool OpenDecoder();
  bool OpenDemuxedDecoder();
  std::span<const uint8_t> DecodeFrame(int frame);
  bool CopyFrameRows(int frame, std::vector<uint8_t>& buffer);
  int PictureBytes() const;
  const std::string& SourcePath() const;
  bool RefuseCopyFrom(const CAVIStream& source, MediaMessages& messages);

  std::shared_ptr<const AviReader> reader_;
  int readerStream_ = -1;
  AviWriter* writer_ = nullptr;
  int writerStream_ = -1;

  int type_ = kStreamTypeNone;
  AviStreamInfo header_;
  std::vector<uint8_t> format_;
  int number_ = -1;

  std::shared_ptr<const DemuxedMovie> movie_;
  std::shared_ptr<const AviAudio> audio_;

  std::unique_ptr<FrameSource> frameSource_;
  std::unique_ptr<FrameDecoder> decoder_;
  bool decoderTried_ = false;
  bool refusedCopy_ = false;
  std::string lastDecodeError_;
  std::vector<uint8_t> lastDrawn_;
  int lastDrawnPosition_ = -1;
};

}  // namespace zembrel
