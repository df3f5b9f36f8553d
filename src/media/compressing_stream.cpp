#include "media/compressing_stream.h"

#include <utility>

#include "avi/structs.h"

namespace zembrel {

CompressingStream::CompressingStream(CAVIStream& target, CompressionOptions options,
                                     int framesPerSecond)
    : target_(target), options_(std::move(options)), framesPerSecond_(framesPerSecond) {}

CompressingStream::~CompressingStream() = default;

Status CompressingStream::CodecError(const std::string& what) const {
  const std::string& codec = options_.encoder.empty() ? std::string("(none)") : options_.encoder;
  // The adapter's messages usually name the codec already; say it once.
  if (!options_.encoder.empty() && what.find(options_.encoder) != std::string::npos) {
    return Status::Error(what);
  }
  return Status::Error("Codec " + codec + ": " + what);
}

Status CompressingStream::SetFormat(std::span<const uint8_t> inputFormat) {
  encoder_.reset();
  inputFrameBytes_ = 0;
  Result<BitmapInfoHeader> input = ParseBitmapInfoHeader(inputFormat);
  if (!input) return CodecError("the input format is unusable: " + input.message());

  auto encoder = FrameEncoder::Open(options_, *input, framesPerSecond_);
  if (!encoder) return CodecError(encoder.message());

  AviStreamInfo header = target_.GetHeader();
  header.fccHandler = (*encoder)->FourCC();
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
  return target_.Write(sample_.data, sample_.key ? int(kAviIfKeyFrame) : 0);
}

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

Status CompressingStream::WritePicture(const EncoderPicture& picture, int flags) {
  if (!encoder_) return CodecError("no input format was set");
  bool key = (flags & int(kAviIfKeyFrame)) != 0;
  if (Status s = encoder_->EncodePicture(picture, key, sample_); !s) {
    return CodecError(s.message());
  }
  return target_.Write(sample_.data, sample_.key ? int(kAviIfKeyFrame) : 0);
}

}  // namespace zembrel
