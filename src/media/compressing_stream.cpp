/*
 * Encodes frames and writes them as samples of a target CAVIStream, which is held by reference and
 * must outlive this object. SetFormat comes first: it opens the encoder and fills in the target's
 * header and format. After that a frame goes straight through Write, or in two steps through
 * Convert and WritePicture. A third way takes encoders from NewEncoder through ConvertWith and
 * EncodeWith, and AppendSample then adds their samples to the stream in the order it is called.
 */
#include "media/compressing_stream.h"

#include <algorithm>
#include <utility>

#include "avi/structs.h"
#include "codec/encoder_table.h"

namespace zembrel {

CompressingStream::CompressingStream(CAVIStream& target, CompressionOptions options,
                                     int framesPerSecond, int encoderThreads)
    : target_(target),
      options_(std::move(options)),
      framesPerSecond_(framesPerSecond),
      encoderThreads_(encoderThreads) {}

CompressingStream::~CompressingStream() = default;

Status CompressingStream::CodecError(const std::string& what) const {
  const std::string& codec = options_.encoder.empty() ? std::string("(none)") : options_.encoder;
  // The adapter's messages usually name the codec already; say it once.
  if (!options_.encoder.empty() && what.find(options_.encoder) != std::string::npos) {
    return Status::Error(what);
  }
  return Status::Error("Codec " + codec + ": " + what);
}

// encoder_ is cleared first and stored last, so after a failure it is null and Write reports that
// no format was set.
Status CompressingStream::SetFormat(std::span<const uint8_t> inputFormat) {
  encoder_.reset();
  inputFrameBytes_ = 0;
  Result<BitmapInfoHeader> input = ParseBitmapInfoHeader(inputFormat);
  if (!input) return CodecError("the input format is unusable: " + input.message());

  auto encoder = FrameEncoder::Open(options_, *input, framesPerSecond_, encoderThreads_);
  if (!encoder) return CodecError(encoder.message());
  input_ = *input;

  AviStreamInfo header = target_.GetHeader();
  header.fccHandler = (*encoder)->FourCC();
  // Serves when the bitmap header leaves sizeImage at 0: 720 x 576 at 24 bits gives 1244160.
  size_t frameBytes = size_t(DibPixelBytes(*input));
  // An encoded frame hardly ever outgrows the raw one; the writer corrects it on Close.
  header.suggestedBufferSize = input->sizeImage ? input->sizeImage : uint32_t(frameBytes);
  if (!target_.SetHeader(header)) return CodecError("the stream header could not be set");
  if (!target_.SetFormat((*encoder)->OutputFormat())) {
    return CodecError("the stream format could not be set");
  }
  encoder_ = std::move(encoder.value());
  inputFrameBytes_ = frameBytes;
  return Status::Ok();
}

// The buffer may be longer than a frame, as the one CAVIStream::GetBitmapBuffer fills is; only the
// first inputFrameBytes_ bytes are encoded. A shorter one is refused because first() requires that
// many.
Status CompressingStream::Write(std::span<const uint8_t> pixels, int flags) {
  if (!encoder_) return CodecError("no input format was set");
  if (pixels.size() < inputFrameBytes_) {
    return CodecError("a frame of " + std::to_string(pixels.size()) + " bytes is shorter than " +
                      std::to_string(inputFrameBytes_));
  }
  bool key = (flags & int(kAviIfKeyFrame)) != 0;
  if (Status s = encoder_->Encode(pixels.first(inputFrameBytes_), key, sample_); !s) {
    return CodecError(s.message());
  }
  // The key flag passed on is what the encoder reports, not what was asked, since a frame that was
  // not marked may still come out as a key frame.
  return target_.Write(sample_.data, sample_.key ? int(kAviIfKeyFrame) : 0);
}

bool CompressingStream::EncodesAfreshFromKeyFrames() const {
  return zembrel::EncodesAfreshFromKeyFrames(options_.encoder);
}

// Needs an earlier successful SetFormat, whose input_ and options it reuses. firstFrame is the
// number of the first frame the new encoder will be given.
Result<std::unique_ptr<FrameEncoder>> CompressingStream::NewEncoder(int64_t firstFrame,
                                                                    int threads) const {
  if (!encoder_) return CodecError("no input format was set");
  auto encoder = FrameEncoder::Open(options_, input_, framesPerSecond_, threads);
  if (!encoder) return CodecError(encoder.message());
  std::vector<uint8_t> format = (*encoder)->OutputFormat();
  // The stream has one format for all its samples, so an encoder whose format differs in length or
  // in a single byte cannot contribute to it.
  if (!std::equal(format.begin(), format.end(), target_.GetFormat().begin(),
                  target_.GetFormat().end())) {
    return CodecError("an encoder of the same settings gave another stream format");
  }
  // Frames stamped with their times keep the samples of one encoder at a fixed
  // quantiser; a rate control would take the time before as bits it has not
  // spent, and starts afresh.
  if (options_.bitrateKbps == 0) (*encoder)->StartAt(firstFrame);
  return encoder;
}

// Works on the encoder passed in and changes no member, unlike Convert, which uses encoder_.
Status CompressingStream::ConvertWith(FrameEncoder& encoder, std::span<const uint8_t> pixels,
                                      EncoderPicture& picture) const {
  if (pixels.size() < inputFrameBytes_) {
    return CodecError("a frame of " + std::to_string(pixels.size()) + " bytes is shorter than " +
                      std::to_string(inputFrameBytes_));
  }
  if (Status s = encoder.Convert(pixels.first(inputFrameBytes_), picture); !s) {
    return CodecError(s.message());
  }
  return Status::Ok();
}

// The result goes to the caller's out rather than to sample_, so it can be held until its turn for
// AppendSample.
Status CompressingStream::EncodeWith(FrameEncoder& encoder, const EncoderPicture& picture,
                                     int flags, EncodedSample& out) const {
  bool key = (flags & int(kAviIfKeyFrame)) != 0;
  if (Status s = encoder.EncodePicture(picture, key, out); !s) return CodecError(s.message());
  return Status::Ok();
}

Status CompressingStream::AppendSample(const EncodedSample& sample) {
  return target_.Write(sample.data, sample.key ? int(kAviIfKeyFrame) : 0);
}

// False until SetFormat has succeeded on both sides. When true, a picture converted once can serve
// both streams.
bool CompressingStream::TakesPicturesOf(const CompressingStream& other) const {
  return encoder_ && other.encoder_ && encoder_->PictureKind() == other.encoder_->PictureKind();
}

Result<std::unique_ptr<EncoderPicture>> CompressingStream::NewPicture() const {
  if (!encoder_) return CodecError("no input format was set");
  Result<std::unique_ptr<EncoderPicture>> picture = encoder_->NewPicture();
  if (!picture) return CodecError(picture.message());
  return picture;
}

Status CompressingStream::Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) {
  if (!encoder_) return CodecError("no input format was set");
  if (pixels.size() < inputFrameBytes_) {
    return CodecError("a frame of " + std::to_string(pixels.size()) + " bytes is shorter than " +
                      std::to_string(inputFrameBytes_));
  }
  if (Status s = encoder_->Convert(pixels.first(inputFrameBytes_), picture); !s) {
    return CodecError(s.message());
  }
  return Status::Ok();
}

Status CompressingStream::CopyPicture(const EncoderPicture& from, EncoderPicture& to) const {
  if (!encoder_) return CodecError("no input format was set");
  if (Status s = encoder_->CopyPicture(from, to); !s) return CodecError(s.message());
  return Status::Ok();
}

// The encoding half of Write, for a picture that Convert or CopyPicture has filled. sample_ is
// shared with Write and overwritten by each call.
Status CompressingStream::WritePicture(const EncoderPicture& picture, int flags) {
  if (!encoder_) return CodecError("no input format was set");
  bool key = (flags & int(kAviIfKeyFrame)) != 0;
  if (Status s = encoder_->EncodePicture(picture, key, sample_); !s) {
    return CodecError(s.message());
  }
  return target_.Write(sample_.data, sample_.key ? int(kAviIfKeyFrame) : 0);
}

}  // namespace zembrel
