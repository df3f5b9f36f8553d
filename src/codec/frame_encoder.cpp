/*
 * Checks a request, picks the encoder that serves it, and joins conversion and compression into a
 * single call. A table entry without FourCCs selects the uncompressed encoder; others go to
 * libavcodec. The single call owns two pictures, made on first use and then reused in turn.
 */
#include "codec/frame_encoder.h"

#include "codec/dib.h"
#include "codec/encoder_table.h"
#include "codec/libav_encoder.h"
#include "codec/raw_encoder.h"

namespace zembrel {

Result<std::unique_ptr<FrameEncoder>> FrameEncoder::Open(const CompressionOptions& options,
                                                         const BitmapInfoHeader& input,
                                                         int framesPerSecond, int threads) {
  std::string what = "encoder " + options.encoder;
  Status s = ValidateCompressionOptions(options);
  if (!s) return Status::Error(what + ": " + s.message());
  s = CheckFrameSize(input.width, input.height, what);
  if (!s) return s;
  if (framesPerSecond < 1 || framesPerSecond > 1000) {
    return Status::Error(what + ": " + std::to_string(framesPerSecond) +
                         " frames per second is outside 1..1000");
  }
  // Dereferenced without a test: this relies on the validation above to turn away names the table
  // lacks.
  const EncoderEntry& entry = *FindEncoderEntry(options.encoder);
  if (entry.fourccs.empty()) return OpenUncompressedEncoder(input);
  return OpenLibavEncoder(entry, options, input, framesPerSecond, threads);
}

Status FrameEncoder::Encode(std::span<const uint8_t> pixels, bool key, EncodedSample& out) {
  // Two pictures in turn: the codec may keep a reference to the one sent last.
  std::unique_ptr<EncoderPicture>& picture = pictures_[next_];
  // Flipped before anything can fail, so the slots go 0, 1, 0 whether or not a frame succeeds.
  next_ ^= 1;
  if (!picture) {
    Result<std::unique_ptr<EncoderPicture>> made = NewPicture();
    if (!made) return made.status();
    picture = std::move(*made);
  }
  if (Status s = Convert(pixels, *picture); !s) return s;
  return EncodePicture(*picture, key, out);
}

}  // namespace zembrel
