/*
 * Gives one stream a single interface whether it comes from an AVI reader, a demuxed movie, held
 * audio or an AVI writer. A successful Open sets one of four backing pointers, after closing
 * whatever was there, and the other methods branch on which one is set. Decoding goes through
 * OpenDecoder, which builds a frame source and a decoder on first use and keeps them until Close.
 * Copying goes through Paste on the written stream, which pulls a sample range from a source
 * stream and appends it to the writer without decoding. Positions in two streams are matched by
 * way of milliseconds, worked out from each header's rate and scale.
 */
#include "media/cavi_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "avi/byte_io.h"
#include "avi/fourcc.h"
#include "codec/lent_picture.h"
#include "media/audio_chunks.h"
#include "media/cavi_file.h"
#include "media/messages.h"

namespace zembrel {
namespace {

const char kPasteReadFailed[] = "Error in Paste Streams! AVIStreamRead";
const std::string kAudioWriteFailed = "Error! AVIStreamWrite! Audio!\r\n\r\n";

// Counts and sizes come in as 64 bits while the interface uses int. Saturating keeps a huge value
// huge: 3000000000 becomes 2147483647, where a plain cast would give a negative number.
int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// C++ division cuts toward zero, so one is taken off when there is a remainder and the signs
// differ: -7 / 2 gives -3 and becomes -4. `b` must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A stream that is neither video nor audio still opens, with the type none; Draw and OpenDecoder
// turn it away later.
int TypeOf(const AviStreamInfo& info) {
  if (info.fccType == fourcc::kVids) return kStreamTypeVideo;
  if (info.fccType == fourcc::kAuds) return kStreamTypeAudio;
  return kStreamTypeNone;
}

// Zero bytes are silence for signed PCM; 8-bit PCM is unsigned, centred on 0x80.
uint8_t SilenceByte(const std::vector<uint8_t>& format) {
  Result<WaveFormat> wave = ParseWaveFormat(format);
  // A format block that does not parse falls through to zero, like compressed and wider PCM
  // formats.
  if (wave && wave->formatTag == kWaveFormatPcm && wave->bitsPerSample == 8) return 0x80;
  return 0;
}

// A four-character name of a demuxed video's codec for its format block,
// never one that says uncompressed.
uint32_t CodecFourCC(const std::string& codec) {
  // Padding before the cut means substr has four characters to take even from a short name: "vp9"
  // becomes "vp9 " and "mpeg4" becomes "mpeg".
  return TextToFourCC((codec + "    ").substr(0, 4));
}

}  // namespace

// Hands the decoder the stored frames of the stream being read.
class CAVIStream::StreamFrameSource : public FrameSource {
 public:
  // Keeps only a reference to the reader, so the owner must hold the reader for as long as this
  // object lives.
  StreamFrameSource(const AviReader& reader, int stream) : reader_(reader), stream_(stream) {}

  int64_t FrameCount() const override { return Index().SampleCount(); }
  int64_t KeyFrameAtOrBefore(int64_t frame) const override { return Index().KeyAtOrBefore(frame); }
  DecodeStart DecodeStartFor(int64_t frame) const override {
    return reader_.DecodeStartFor(size_t(stream_), frame);
  }
  // Reads in two passes: the first call has no buffer and only asks for the size, the second fills
  // `data` once it has been sized to match.
  Status ReadFrame(int64_t frame, std::vector<uint8_t>& data) const override {
    int64_t bytes = 0;
    int64_t samples = 0;
    if (Status s = reader_.ReadSamples(size_t(stream_), frame, 1, nullptr, 0, &bytes, &samples);
        !s) {
      return s;
    }
    // An index entry may claim more than the file holds; that is a failed read,
    // not a buffer of that size.
    if (uint64_t(bytes) > reader_.file()->size()) {
      return Status::Error(reader_.path() + ": frame " + std::to_string(frame) + " claims " +
                           std::to_string(bytes) + " bytes, more than the file holds");
    }
    // The size is bounded by the file's size at this point. A negative one has failed above as
    // well, since the cast to unsigned makes it enormous.
    data.resize(size_t(bytes));
    return reader_.ReadSamples(size_t(stream_), frame, 1, data.data(), data.size(), &bytes,
                               &samples);
  }

 private:
  const AviStreamIndex& Index() const { return reader_.Stream(size_t(stream_)).index; }
  const AviReader& reader_;
  int stream_;
};

CAVIStream::CAVIStream() = default;

CAVIStream::~CAVIStream() { Close(); }

// Close runs before the arguments are checked, so a failed Open leaves the stream without a source
// instead of keeping the former one. The other overloads do the same.
bool CAVIStream::Open(std::shared_ptr<const AviReader> reader, int number) {
  Close();
  if (!reader || number < 0 || size_t(number) >= reader->StreamCount()) return false;
  // Refers into the reader itself. Moving the shared pointer below passes on ownership without
  // moving that object, so the reference stays valid.
  const AviStreamData& data = reader->Stream(size_t(number));
  reader_ = std::move(reader);
  readerStream_ = number;
  header_ = data.info;
  format_ = data.format;
  type_ = TypeOf(header_);
  return true;
}

// Such a movie brings no AVI stream header, so one is composed from its properties to let callers
// treat it like any other video stream.
bool CAVIStream::Open(std::shared_ptr<const DemuxedMovie> movie, int number) {
  Close();
  if (!movie) return false;
  movie_ = std::move(movie);
  number_ = number;
  header_ = AviStreamInfo{};
  header_.fccType = fourcc::kVids;
  header_.fccHandler = CodecFourCC(movie_->codecName());
  header_.scale = movie_->scale();
  header_.rate = movie_->rate();
  // The header field has 32 bits, so a longer count is capped instead of wrapping to a small one.
  // GetLength asks the movie and does not depend on this field.
  header_.length = uint32_t(std::min<int64_t>(movie_->ShownCount(), UINT32_MAX));
  header_.frame = FrameRect{0, 0, movie_->width(), movie_->height()};
  BitmapInfoHeader bitmap;
  bitmap.width = movie_->width();
  bitmap.height = movie_->height();
  bitmap.bitCount = 24;
  bitmap.compression = header_.fccHandler;
  // The header is appended, which relies on Close having emptied format_. The block describes the
  // stream to callers; OpenDemuxedDecoder gets its decoder from the movie and does not pass
  // format_ on.
  AppendBitmapInfoHeader(format_, bitmap);
  type_ = kStreamTypeVideo;
  return true;
}

bool CAVIStream::OpenLike(const CAVIFile& file, int number) {
  // The movie or reader is shared with `file`, while the decoder is created separately by each
  // CAVIStream. A file with neither ends as false through the null check in Open.
  if (file.GetMovie()) return Open(file.GetMovie(), number);
  return Open(file.GetReader(), number);
}

bool CAVIStream::Open(std::shared_ptr<const AviAudio> audio, int number) {
  Close();
  if (!audio) return false;
  audio_ = std::move(audio);
  number_ = number;
  // Only the header and format are taken here. Loading waits until LoadSamples, GetLength,
  // GetRangeBytes or a paste asks for it.
  header_ = audio_->header();
  format_ = audio_->format();
  type_ = kStreamTypeAudio;
  return true;
}

// Calling this first is how a caller learns why loading failed; GetLength and GetRangeBytes show a
// failure only as 0.
Status CAVIStream::LoadSamples() { return audio_ ? audio_->Load() : Status::Ok(); }

bool CAVIStream::Open(AviWriter* writer, int number) {
  Close();
  if (!writer || number < 0 || size_t(number) >= writer->StreamCount()) return false;
  // The writer is not owned: whoever passes it must keep it alive until this stream is closed or
  // is no longer used.
  writer_ = writer;
  writerStream_ = number;
  header_ = writer->StreamInfo(number);
  auto format = writer->StreamFormat(number);
  format_.assign(format.begin(), format.end());
  type_ = TypeOf(header_);
  return true;
}

void CAVIStream::Close() {
  // Users go before what they use: the decoder was opened on the frame source, and for an AVI that
  // source refers to the reader.
  decoder_.reset();
  frameSource_.reset();
  // Lets the next source try for a decoder even if the last attempt failed.
  decoderTried_ = false;
  reader_.reset();
  readerStream_ = -1;
  movie_.reset();
  audio_.reset();
  writer_ = nullptr;
  writerStream_ = -1;
  format_.clear();
  lastDrawn_.clear();
  lastDrawnPosition_ = -1;
}

std::unique_ptr<CAVIStream> CAVIStream::CreateCopy(CAVIFile& destination,
                                                   const std::vector<uint8_t>* format) {
  auto copy = std::make_unique<CAVIStream>();
  // The stream must exist in the writer before its format can be set, because SetFormat refuses
  // without a writer.
  if (!copy->CreateInFile(destination, header_)) return nullptr;
  if (!copy->SetFormat(format ? *format : format_)) return nullptr;
  return copy;
}

bool CAVIStream::CreateInFile(CAVIFile& file, const AviStreamInfo& header) {
  AviWriter* writer = file.GetWriter();
  if (!writer) return false;
  int number = writer->AddStream(header);
  // Open checks the range of whatever AddStream returned, so a negative number ends as false here.
  return Open(writer, number);
}

bool CAVIStream::SetFormat(std::span<const uint8_t> format) {
  if (!writer_) return false;
  // The writer is asked first and the local copy changes only if it accepts, so GetFormat and
  // GetBlockAlign stay in step with the file. SetHeader keeps the same order.
  if (!writer_->SetFormat(writerStream_, format)) return false;
  format_.assign(format.begin(), format.end());
  return true;
}

bool CAVIStream::SetHeader(const AviStreamInfo& header) {
  if (!writer_) return false;
  if (!writer_->SetStreamInfo(writerStream_, header)) return false;
  header_ = header;
  return true;
}

int CAVIStream::GetBlockAlign() const {
  // In a WAVEFORMATEX the block align is the little-endian word at bytes 12 and 13, so 14 bytes
  // are the least that hold it. For 16-bit stereo PCM it is 4.
  if (type_ != kStreamTypeAudio || format_.size() < 14) return 0;
  return LoadLE16(&format_[12]);
}

// Asks the source on each call instead of using header_.length, so a written stream's length
// follows its appends. For held audio the call may have to load the samples, and a failed load
// counts as 0.
int CAVIStream::GetLength() {
  if (reader_) return ClampToInt(reader_->Stream(size_t(readerStream_)).index.SampleCount());
  if (movie_) return ClampToInt(movie_->ShownCount());
  if (audio_) return audio_->Load() ? ClampToInt(audio_->SampleCount()) : 0;
  if (writer_) return ClampToInt(writer_->StreamLength(writerStream_));
  return 0;
}

int CAVIStream::GetStart() { return int(header_.start); }

// Works only on an AVI reader's stream; demuxed movies and held audio get the error. The two
// outputs may be null and are set to 0 on a failed read.
Status CAVIStream::Read(int start, int samples, uint8_t* buffer, int bufferSize, int* bytesRead,
                        int* samplesRead) {
  if (!reader_) return Status::Error("stream " + std::to_string(number_) + " is not being read");
  int64_t bytes = 0;
  int64_t got = 0;
  Status s = reader_->ReadSamples(size_t(readerStream_), start, samples, buffer,
                                  size_t(std::max(bufferSize, 0)), &bytes, &got);
  if (bytesRead) *bytesRead = s ? ClampToInt(bytes) : 0;
  if (samplesRead) *samplesRead = s ? ClampToInt(got) : 0;
  return s;
}

Status CAVIStream::Write(std::span<const uint8_t> data, int flags) {
  if (!writer_) return Status::Error("stream " + std::to_string(number_) + " is not being written");
  // Only the key frame bit of `flags` has an effect.
  return writer_->AppendChunk(writerStream_, data, (flags & kAviIfKeyFrame) != 0);
}

MediaMessages CAVIStream::Paste(CAVIStream* source, int start, int end, bool silence) {
  MediaMessages messages;
  // An empty list is no proof that samples were written: a null source, or a stream without a
  // writer, gives one too.
  if (!source || RefuseCopyFrom(*source, messages)) return messages;
  if (source->GetType() == kStreamTypeVideo)
    PasteVideo(source, start, end, messages);
  else
    PasteAudio(source, start, end, silence, messages);
  return messages;
}

// Frames are copied as stored; the key marks follow the source. A frame that
// cannot be read is written as an empty (dropped) frame so that the frames after
// it keep their numbers.
void CAVIStream::PasteVideo(CAVIStream* source, int start, int end, MediaMessages& messages) {
  // The range is clipped to the source: 90 to 120 of a 100-frame source copies frames 90 to 99.
  end = std::min(end, source->GetLength());
  if (start >= end || !writer_) return;
  std::vector<FileExtent> extents;
  std::vector<uint8_t> bytes;
  for (int i = start; i < end; ++i) {
    if (writer_->failed()) return;
    bool key = source->IsKeyFrame(i);
    Status written;
    extents.clear();
    // Only the places of the frame's bytes are looked up; the writer takes them from the source
    // file, so no frame is held in memory here.
    if (source->reader_ &&
        source->reader_->SampleExtents(size_t(source->readerStream_), i, 1, extents)) {
      written = writer_->AppendChunkFromFile(writerStream_, source->reader_->file(), extents, key);
    } else {
      messages.push_back({kPasteReadFailed});
      written = writer_->AppendChunk(writerStream_, {}, key);
    }
    if (!written) {
      messages.push_back({"Error! Paste Streams! AVIStreamWrite!\r\n\r\n" + written.message()});
      return;
    }
  }
}

// Audio goes in the chunks of AudioChunkSamples: whole samples of at most 32768
// bytes, or one stored sample each. The range is clipped to the source, so a row whose
// video outlasts its audio copies what there is without a failed read.
void CAVIStream::PasteAudio(CAVIStream* source, int start, int end, bool silence,
                            MediaMessages& messages) {
  if (!writer_ || end - start <= 0) return;
  int chunk = AudioChunkSamples(source->GetSampleSize());
  // Silence reads nothing from the source, so it may run on past the source's end and is not
  // clipped.
  if (!silence) end = std::min(end, source->GetLength());

  std::vector<uint8_t> silenceBuffer;
  // The value follows this stream's format, not the source's, because the silence is stored in
  // this stream.
  if (silence) silenceBuffer.assign(kAudioChunkBytes, SilenceByte(format_));
  // Without a usable block align it counts as 1, so that the byte count of a chunk does not come
  // out as zero.
  int blockAlign = std::max(GetBlockAlign(), 1);
  std::vector<FileExtent> extents;
  // Held audio has no place in a file to copy from, so its bytes are appended directly. Silence
  // does not need them and stays in the loop below.
  if (!silence && source->audio_) {
    if (Status s = PasteHeldAudio(*source->audio_, start, end); !s)
      messages.push_back({kAudioWriteFailed + s.message()});
    return;
  }

  for (int pos = start; end - pos > 0;) {
    if (writer_->failed()) return;
    int k = std::min(end - pos, chunk);
    Status written;
    if (silence) {
      // The chunk length comes from the source, the bytes from this stream's
      // block align; a chunk never exceeds the buffer.
      int samples = std::min(k, AudioChunkSamples(blockAlign));
      size_t bytes = std::min(size_t(samples) * size_t(blockAlign), silenceBuffer.size());
      written = writer_->AppendChunk(writerStream_, std::span(silenceBuffer.data(), bytes), true);
      // Advances by what was written, not by `k`. With 4-byte source samples `k` can be 8192, but
      // a block align of 8 fits only 4096 into 32768 bytes; the rest follows in the next round.
      pos += samples;
    } else {
      extents.clear();
      if (!source->reader_ ||
          !source->reader_->SampleExtents(size_t(source->readerStream_), pos, k, extents)) {
        // Nothing is written in place of an unreadable chunk, unlike a video frame; it is reported
        // and the paste goes on after it.
        messages.push_back({kPasteReadFailed});
        pos += k;
        continue;
      }
      written = writer_->AppendChunkFromFile(writerStream_, source->reader_->file(), extents, true);
      pos += k;
    }
    if (!written) {
      messages.push_back({kAudioWriteFailed + written.message()});
      return;
    }
  }
}

// Frames are copied as stored, and only an AVI's can be: a movie read through
// the demuxer is an original to decode. Said once for each written stream.
bool CAVIStream::RefuseCopyFrom(const CAVIStream& source, MediaMessages& messages) {
  if (!source.movie_) return false;
  // The flag lives in the stream written to, so pasting many ranges gives one message, while each
  // call is still refused.
  if (!refusedCopy_) {
    messages.push_back({source.SourcePath() +
                        ": only AVI files can be copied from; this movie can be an original, "
                        "from which LOW and FAST are compressed."});
  }
  refusedCopy_ = true;
  return true;
}

const std::string& CAVIStream::SourcePath() const {
  // The result is a reference, so the empty path for held audio and written streams needs a string
  // that outlives the call.
  static const std::string none;
  if (reader_) return reader_->path();
  if (movie_) return movie_->path();
  return none;
}

// Audio made for an AVI, in the chunks PasteAudio writes (AudioChunkSamples).
Status CAVIStream::PasteHeldAudio(const AviAudio& audio, int start, int end) {
  if (Status s = audio.Load(); !s) return s;
  int chunk = AudioChunkSamples(int(audio.header().sampleSize));
  // A writer that has already failed ends the loop with Ok, just as the other paste loops then
  // stop without a message.
  for (int pos = start; pos < end && !writer_->failed(); pos += chunk) {
    std::span<const uint8_t> bytes = audio.Bytes(pos, std::min(end, pos + chunk));
    if (bytes.empty()) break;
    if (Status s = writer_->AppendChunk(writerStream_, bytes, true); !s) return s;
  }
  return Status::Ok();
}

bool CAVIStream::OpenDecoder() {
  if (decoder_) return true;
  if (decoderTried_) return false;
  // Set before the attempt, so a failure is remembered: later calls return false at once, and
  // lastDecodeError_ keeps the reason until another failure replaces it.
  decoderTried_ = true;
  if (movie_) return OpenDemuxedDecoder();
  if (!reader_ || type_ != kStreamTypeVideo) {
    lastDecodeError_ = "stream " + std::to_string(number_) + " is not a video stream being read";
    return false;
  }
  // Kept in a member because the decoder is opened on it and both have to last until Close.
  frameSource_ = std::make_unique<StreamFrameSource>(*reader_, readerStream_);
  auto decoder = FrameDecoder::Open(header_, format_, *frameSource_);
  if (!decoder) {
    lastDecodeError_ = SourcePath() + ": " + decoder.message();
    return false;
  }
  decoder_ = std::move(decoder.value());
  return true;
}

// The counterpart for a movie, which supplies both the frame source and the decoder. OpenDecoder
// is the way in, since it guards against repeated attempts.
bool CAVIStream::OpenDemuxedDecoder() {
  auto source = movie_->NewFrameSource();
  if (!source) {
    lastDecodeError_ = movie_->path() + ": " + source.message();
    return false;
  }
  frameSource_ = std::move(*source);
  auto decoder = movie_->OpenDecoder(*frameSource_);
  if (!decoder) {
    lastDecodeError_ = movie_->path() + ": " + decoder.message();
    return false;
  }
  decoder_ = std::move(decoder.value());
  return true;
}

// An empty span means failure, with the reason in lastDecodeError_. GetFrame turns it into null,
// and Draw then shows nothing.
std::span<const uint8_t> CAVIStream::DecodeFrame(int frame) {
  if (!OpenDecoder()) return {};
  auto dib = decoder_->GetFrame(frame);
  if (!dib) {
    lastDecodeError_ = SourcePath() + ": " + dib.message();
    return {};
  }
  return *dib;
}

const uint8_t* CAVIStream::GetFrame(int frame) {
  std::span<const uint8_t> dib = DecodeFrame(frame);
  return dib.empty() ? nullptr : dib.data();
}

// A successful decode does not clear lastDecodeError_, so ask for this message straight after the
// failure it should explain.
MediaMessage CAVIStream::NoBitmapMessage() const {
  return {"CAVIStream::GetBitmapBuffer: AVIStreamGetFrame(). Error! No Bitmap decoded!\r\n\r\n" +
          lastDecodeError_};
}

// Needs an open decoder. A negative height marks a top-down bitmap, so its magnitude counts: 640
// by -480 at 24 bits gives 921600. Row padding is left out: at width 641 a row counts 1923 bytes,
// though padded to 4 it takes 1924.
int CAVIStream::PictureBytes() const {
  const BitmapInfoHeader& h = decoder_->OutputHeader();
  int64_t height = h.height < 0 ? -int64_t(h.height) : h.height;
  return ClampToInt(int64_t(h.width) * height * (h.bitCount / 8));
}

uint8_t* CAVIStream::GetBitmapBuffer(int frame, int* sizeOut, std::vector<uint8_t>& buffer) {
  // OpenDecoder must come first, since CopyFrameRows and PictureBytes use decoder_ without a
  // check.
  if (!OpenDecoder() || !CopyFrameRows(frame, buffer)) {
    return nullptr;
  }
  if (sizeOut) *sizeOut = PictureBytes();
  return buffer.data();
}

bool CAVIStream::GetPixelRows(int frame, int* sizeOut, std::vector<uint8_t>& buffer,
                              PixelRows& rows, YuvPicture* planes, bool* havePlanes,
                              LentPicture* lent) {
  // Both are reset before anything can fail, so a false return does not leave the planes flag or
  // lent picture of an earlier call.
  if (havePlanes) *havePlanes = false;
  if (lent) lent->Clear();
  if (!OpenDecoder()) {
    return false;
  }
  Status planesStatus;
  Status decoded = lent ? decoder_->DecodeLent(frame, *lent, buffer, rows, planes, &planesStatus)
                        : decoder_->DecodeRows(frame, buffer, rows, planes, &planesStatus);
  if (!decoded) {
    lastDecodeError_ = SourcePath() + ": " + decoded.message();
    return false;
  }
  if (sizeOut) *sizeOut = PictureBytes();
  // The planes have a status of their own: if only they fail, the pixels are still good and the
  // call returns true, with the reason kept for LastDecodeError.
  if (planes && !planesStatus) lastDecodeError_ = SourcePath() + ": " + planesStatus.message();
  if (havePlanes) *havePlanes = planes && planesStatus;
  return true;
}

bool CAVIStream::GetFramePlanes(int frame, YuvPicture& picture) {
  if (!OpenDecoder()) return false;
  Status copied = decoder_->CopyPlanes(frame, picture);
  if (!copied) lastDecodeError_ = SourcePath() + ": " + copied.message();
  return bool(copied);
}

// Straight into the caller's buffer: no bitmap of the decoder's own in between.
bool CAVIStream::CopyFrameRows(int frame, std::vector<uint8_t>& buffer) {
  size_t rows = size_t(DibPixelBytes(decoder_->OutputHeader()));
  // The buffer only grows, so frames of one size reuse it. The extra byte also means it is not
  // empty when `rows` is 0, which keeps GetBitmapBuffer's result from being null on success.
  if (buffer.size() < rows + 1) buffer.resize(rows + 1);
  Status copied = decoder_->CopyFrameRows(frame, buffer.data(), rows);
  if (!copied) lastDecodeError_ = SourcePath() + ": " + copied.message();
  return bool(copied);
}

void CAVIStream::Draw(DrawSurface& window, int frame) {
  if (type_ != kStreamTypeVideo) return;
  if (frame < GetStart()) return;
  // Repainting the same frame uses the kept copy and does not decode again. The position is stored
  // after a failure too, so a bad frame is not retried until another is drawn or the stream is
  // closed.
  if (frame != lastDrawnPosition_) {
    std::span<const uint8_t> dib = DecodeFrame(frame);
    lastDrawnPosition_ = frame;
    lastDrawn_.assign(dib.begin(), dib.end());
  }
  if (lastDrawn_.empty()) return;
  window.DrawBitmap(lastDrawn_, window.ClientRect());
}

int CAVIStream::PrevKeyFrame(int frame) {
  // Each audio sample counts as a key, so the answer is simply the neighbour. For video the search
  // starts at frame - 1 to exclude the frame itself: with keys at 0 and 12, asking from 12 gives
  // 0.
  if (type_ == kStreamTypeAudio) return frame - 1 >= 0 ? frame - 1 : -1;
  if (movie_) return frame - 1 < 0 ? -1 : ClampToInt(movie_->ShownKeyAtOrBefore(frame - 1));
  if (!reader_ || frame - 1 < 0) return -1;
  return ClampToInt(reader_->Stream(size_t(readerStream_)).index.KeyAtOrBefore(frame - 1));
}

int CAVIStream::NextKeyFrame(int frame) {
  if (type_ == kStreamTypeAudio) return frame + 1 < GetLength() ? frame + 1 : -1;
  // Widened before adding, so the largest int does not overflow.
  if (movie_) return ClampToInt(movie_->ShownKeyAtOrAfter(int64_t(frame) + 1));
  if (!reader_) return -1;
  return ClampToInt(reader_->Stream(size_t(readerStream_)).index.KeyAtOrAfter(int64_t(frame) + 1));
}

int CAVIStream::DecodeStartFrame(int frame) {
  // Past this check the stream is video with a movie or a reader behind it, which is why reader_
  // is used below without a null test.
  if (type_ != kStreamTypeVideo || !IsReadable() || frame < 0 || frame >= GetLength()) return -1;
  if (movie_) return ClampToInt(movie_->ShownDecodeStart(frame));
  DecodeStart start = reader_->DecodeStartFor(size_t(readerStream_), frame);
  // Without a start the pictures vouch for, only the stream's first frame is sure.
  return start.exact ? ClampToInt(start.frame) : 0;
}

bool CAVIStream::IsKeyFrame(int frame) {
  if (type_ == kStreamTypeAudio) return frame >= 0 && frame < GetLength();
  if (movie_) return frame >= 0 && movie_->ShownKeyAtOrBefore(frame) == frame;
  if (!reader_ || frame < 0) return false;
  // A key frame is its own nearest key. With keys at 0 and 12, frame 12 finds 12 and is one, while
  // frame 11 finds 0 and is not.
  return reader_->Stream(size_t(readerStream_)).index.KeyAtOrBefore(frame) == frame;
}

// Times are whole milliseconds, rounded down; a sample maps to the sample of
// another stream that is playing at its time, so the same frame always gives
// the same audio sample and consecutive ranges meet.
int CAVIStream::SampleToTime(int sample) {
  // A zero rate would be a division by zero below. A zero scale counts as 1, here and in
  // TimeToSample, so that the two agree.
  if (header_.rate == 0) return 0;
  int64_t scale = header_.scale ? header_.scale : 1;
  return ClampToInt(FloorDiv(int64_t(sample) * scale * 1000, int64_t(header_.rate)));
}

int CAVIStream::TimeToSample(int time) {
  int64_t scale = header_.scale ? header_.scale : 1;
  // Rounding down both ways can lose a sample on a round trip: at 30000/1001, frame 1 is at 33 ms,
  // and 33 ms gives back sample 0.
  return ClampToInt(FloorDiv(int64_t(time) * int64_t(header_.rate), scale * 1000));
}

int CAVIStream::SampleFromStream(CAVIStream* other, int sample) {
  if (!other) return -1;
  // Frame 10 at 25 per second is at 400 ms, which is sample 17640 of audio at 44100 per second.
  return TimeToSample(other->SampleToTime(sample));
}

int CAVIStream::GetFrameBytes(int frame) {
  if (movie_) return frame >= 0 && frame < GetLength() ? int(movie_->ShownBytes(frame)) : 0;
  int bytes = 0;
  // With no buffer the read reports only the size. Held audio and written streams have no reader
  // and give 0.
  if (!reader_ || !Read(frame, 1, nullptr, 0, &bytes, nullptr)) return 0;
  return bytes;
}

int64_t CAVIStream::GetRangeBytes(int first, int end) {
  if (audio_) return audio_->Load() ? int64_t(audio_->Bytes(first, end).size()) : 0;
  // Audio of fixed-size samples by its block align; audio stored a chunk per
  // sample (MP3, AC3) by its chunks, as video, since its block align is the
  // samples of a frame, not its bytes.
  bool chunked = type_ == kStreamTypeAudio && header_.sampleSize == 0 && reader_;
  // Fixed-size samples are multiplied out without clipping to the stream: 1000 samples with a
  // block align of 4 give 4000 even past its end.
  if (type_ != kStreamTypeVideo && !chunked) return int64_t(end - first) * GetBlockAlign();
  if (movie_) {
    int64_t total = 0;
    for (int64_t i = std::max(first, 0); i < std::min(end, GetLength()); ++i)
      total += movie_->ShownBytes(i);
    return total;
  }
  if (!reader_) return 0;
  const AviStreamIndex& index = reader_->Stream(size_t(readerStream_)).index;
  int64_t last = std::min<int64_t>(end, index.SampleCount());
  int64_t total = 0;
  // One index entry is one sample for these streams, so the sample number serves as the chunk
  // number. Both ends were clipped, so no entry outside the index is asked for.
  for (int64_t i = std::max(first, 0); i < last; ++i) total += index.Chunk(size_t(i)).size;
  return total;
}

int CAVIStream::GetRate() {
  if (header_.scale == 0) return ClampToInt(header_.rate);
  return ClampToInt(header_.rate / header_.scale);
}

int CAVIStream::NearestWholeRate() {
  if (header_.scale == 0) return ClampToInt(header_.rate);
  // Adding half the scale rounds to the nearest: (30000 + 500) / 1001 gives 30. The sum is made in
  // 64 bits so that a very large rate cannot wrap.
  return ClampToInt((int64_t(header_.rate) + header_.scale / 2) / header_.scale);
}

}  // namespace zembrel
