/*
 * Encodes a run of frames into two output streams side by side, decoding each frame once. Each
 * frame is converted into one of two alternating picture slots and then compressed by both
 * encoders; when both take the same kind of picture, one conversion serves the two. Frames that
 * can't be decoded are listed in the chunk and replaced by an earlier picture, so the samples stay
 * in step with the frame numbers.
 */
#include "jobs/chunk_encoder.h"

namespace zembrel {
namespace {

constexpr int kKeyFlag = int(kAviIfKeyFrame);

}  // namespace

EncodedChunk ChunkEncoder::Encode(int first, int end, JobThreadPolicy* policy,
                                  const std::function<bool()>& stopped) {
  EncodedChunk chunk;
  if (!Open(first, chunk)) return chunk;
  // A stop request ends the run with fewer samples and no failure set.
  for (int i = first; i < end && !stopped(); ++i) {
    PassPausePoint(policy);
    // Alternating slots keep the previous picture intact for RepeatPrevious: with first = 30,
    // frame 31 uses slot 1 and can copy frame 30 from slot 0.
    size_t slot = size_t(i - first) % 2;
    std::span<const uint8_t> pixels = DecodedPixels(video_, i, layout_);
    bool made;
    if (!pixels.empty()) {
      made = Convert(pixels, slot, chunk);
    } else {
      chunk.undecodable.push_back(i);
      // The first frame has no earlier picture in this chunk, so one is looked for before it.
      made = i == first ? StandInBefore(first, slot, chunk) : RepeatPrevious(slot, chunk);
    }
    // Key frames go by the absolute frame number, so chunk borders don't move them: at 25 a second
    // they are 0, 25, 50.
    if (!made || !Compress(slot, i % fps_ == 0, chunk)) break;
  }
  return chunk;
}

bool ChunkEncoder::Open(int first, EncodedChunk& chunk) {
  for (size_t which = 0; which < 2; ++which) {
    auto encoder = streams_[which]->NewEncoder(first, 1);
    if (!encoder) return Failed(chunk, which, encoder.status());
    encoders_[which] = std::move(*encoder);
  }
  shared_ = encoders_[1]->PictureKind() == encoders_[0]->PictureKind();
  for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
    for (auto& picture : pictures_[which]) {
      auto made = encoders_[which]->NewPicture();
      if (!made) return Failed(chunk, which, made.status());
      picture = std::move(*made);
    }
  }
  return true;
}

bool ChunkEncoder::Convert(std::span<const uint8_t> pixels, size_t slot, EncodedChunk& chunk) {
  for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
    Status s = streams_[which]->ConvertWith(*encoders_[which], pixels, *pictures_[which][slot]);
    if (!s) return Failed(chunk, which, s);
  }
  return true;
}

bool ChunkEncoder::StandInBefore(int first, size_t slot, EncodedChunk& chunk) {
  for (int i = first - 1; i >= 0; --i) {
    std::span<const uint8_t> pixels = DecodedPixels(video_, i, layout_);
    if (!pixels.empty()) return Convert(pixels, slot, chunk);
  }
  // With no decodable frame before it, the slot keeps the picture as NewPicture made it.
  return true;
}

bool ChunkEncoder::RepeatPrevious(size_t slot, EncodedChunk& chunk) {
  for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
    Status s = encoders_[which]->CopyPicture(*pictures_[which][slot ^ 1], *pictures_[which][slot]);
    if (!s) return Failed(chunk, which, s);
  }
  return true;
}

bool ChunkEncoder::Compress(size_t slot, bool key, EncodedChunk& chunk) {
  for (size_t which = 0; which < 2; ++which) {
    const EncoderPicture& picture = *pictures_[shared_ ? 0 : which][slot];
    EncodedSample sample;
    Status s = streams_[which]->EncodeWith(*encoders_[which], picture, key ? kKeyFlag : 0, sample);
    // If the second stream fails, the first already holds its sample for this frame.
    if (!s) return Failed(chunk, which, s);
    chunk.samples[which].push_back(std::move(sample));
  }
  return true;
}

bool ChunkEncoder::Failed(EncodedChunk& chunk, size_t which, const Status& failure) {
  chunk.failure = failure;
  chunk.failedStream = int(which);
  return false;
}

}  // namespace zembrel
