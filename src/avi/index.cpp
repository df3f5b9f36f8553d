#include "avi/index.h"

#include <algorithm>

namespace zembrel {

void AviStreamIndex::Reserve(size_t chunks) { chunks_.reserve(chunks); }

void AviStreamIndex::Add(uint64_t offset, uint32_t size, bool key) {
  chunks_.push_back(AviChunkRef{offset, size, key});
}

void AviStreamIndex::Finalize(uint32_t sampleSize) {
  // A rebuilt index grows by doubling; give back what it did not use.
  chunks_.shrink_to_fit();
  sampleSize_ = sampleSize;
  totalBytes_ = 0;
  bytesBefore_.clear();
  if (sampleSize_ > 0) {
    bytesBefore_.reserve(chunks_.size());
    for (const AviChunkRef& c : chunks_) {
      bytesBefore_.push_back(totalBytes_);
      totalBytes_ += c.size;
    }
    sampleCount_ = int64_t(totalBytes_ / sampleSize_);
  } else {
    for (const AviChunkRef& c : chunks_) totalBytes_ += c.size;
    sampleCount_ = int64_t(chunks_.size());
  }

  size_t keyChunks = size_t(
      std::count_if(chunks_.begin(), chunks_.end(), [](const AviChunkRef& c) { return c.key; }));
  keys_.clear();
  keys_.reserve(keyChunks);
  for (size_t i = 0; i < chunks_.size(); ++i) {
    if (!chunks_[i].key) continue;
    int64_t sample = ChunkFirstSample(i);
    // With a sample size, an empty chunk holds no sample, and two chunks may
    // start inside the same sample; keep each key sample once, inside the stream.
    if (sampleSize_ > 0 && (chunks_[i].size == 0 || sample >= sampleCount_)) continue;
    if (!keys_.empty() && keys_.back() >= sample) continue;
    keys_.push_back(sample);
  }
}

int64_t AviStreamIndex::ChunkFirstSample(size_t i) const {
  if (sampleSize_ == 0) return int64_t(i);
  return int64_t(bytesBefore_[i] / sampleSize_);
}

uint64_t AviStreamIndex::ChunkFirstByte(size_t i) const {
  if (sampleSize_ > 0) return bytesBefore_[i];
  uint64_t bytes = 0;
  for (size_t k = 0; k < i; ++k) bytes += chunks_[k].size;
  return bytes;
}

int64_t AviStreamIndex::ChunkForSample(int64_t sample) const {
  if (sample < 0 || sample >= sampleCount_) return -1;
  if (sampleSize_ == 0) return sample;
  uint64_t byte = uint64_t(sample) * sampleSize_;
  // The last chunk starting at or before the byte; empty chunks sharing its
  // start come before it, so this is the one that holds the byte.
  auto after = std::upper_bound(bytesBefore_.begin(), bytesBefore_.end(), byte);
  return int64_t(after - bytesBefore_.begin()) - 1;
}

int64_t AviStreamIndex::KeyAtOrBefore(int64_t sample) const {
  if (sample < 0 || sample >= sampleCount_) return -1;
  auto after = std::upper_bound(keys_.begin(), keys_.end(), sample);
  return after == keys_.begin() ? -1 : *(after - 1);
}

int64_t AviStreamIndex::KeyAtOrAfter(int64_t sample) const {
  if (sample < 0 || sample >= sampleCount_) return -1;
  auto at = std::lower_bound(keys_.begin(), keys_.end(), sample);
  return at == keys_.end() ? -1 : *at;
}

}  // namespace zembrel
