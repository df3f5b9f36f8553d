#include "media/audio_chunks.h"

#include <gtest/gtest.h>

namespace zembrel {
namespace {

TEST(AudioChunks, WholeSamplesOfAtMost32768Bytes) {
  EXPECT_EQ(AudioChunkSamples(1), 32768);
  EXPECT_EQ(AudioChunkSamples(4), 8192);
  EXPECT_EQ(AudioChunkSamples(6), 5461);  // 32766 bytes: no sample is split
  EXPECT_EQ(AudioChunkSamples(32768), 1);
}

TEST(AudioChunks, OneStoredSampleWhereSamplesHaveNoFixedSize) {
  EXPECT_EQ(AudioChunkSamples(0), 1);      // MP3 and other variable-size samples
  EXPECT_EQ(AudioChunkSamples(32769), 1);  // larger than a chunk
  EXPECT_EQ(AudioChunkSamples(-1), 1);
}

}  // namespace
}  // namespace zembrel
