#include "avi/index.h"

#include <gtest/gtest.h>

#include <vector>

namespace zembrel {
namespace {

struct ChunkRow {
  uint32_t size;
  bool key;
};

AviStreamIndex Build(const std::vector<ChunkRow>& chunks, uint32_t sampleSize) {
  AviStreamIndex index;
  index.Reserve(chunks.size());
  uint64_t offset = 1000;
  for (const ChunkRow& c : chunks) {
    index.Add(offset, c.size, c.key);
    offset += 8 + c.size + (c.size & 1);
  }
  index.Finalize(sampleSize);
  return index;
}

// One lookup and what each question about it answers.
struct LookupRow {
  int64_t sample;
  int64_t chunk;
  int64_t keyBefore;
  int64_t keyAfter;
};

void ExpectLookups(const AviStreamIndex& index, const std::vector<LookupRow>& rows) {
  for (const LookupRow& row : rows) {
    SCOPED_TRACE("sample " + std::to_string(row.sample));
    EXPECT_EQ(index.ChunkForSample(row.sample), row.chunk);
    EXPECT_EQ(index.KeyAtOrBefore(row.sample), row.keyBefore);
    EXPECT_EQ(index.KeyAtOrAfter(row.sample), row.keyAfter);
  }
}

// Video: one chunk per frame, an empty chunk is a dropped frame that still counts.
TEST(AviStreamIndex, FramesWithDroppedFrame) {
  AviStreamIndex index = Build({{100, true}, {0, false}, {50, false}, {60, true}, {70, false}}, 0);
  EXPECT_EQ(index.SampleCount(), 5);
  EXPECT_EQ(index.ChunkCount(), 5u);
  EXPECT_EQ(index.TotalBytes(), 280u);
  EXPECT_EQ(index.KeyCount(), 2);
  ExpectLookups(index, {
                           {-1, -1, -1, -1},
                           {0, 0, 0, 0},
                           {1, 1, 0, 3},
                           {2, 2, 0, 3},
                           {3, 3, 3, 3},
                           {4, 4, 3, -1},
                           {5, -1, -1, -1},
                           {1000000, -1, -1, -1},
                       });
  EXPECT_EQ(index.Chunk(1).size, 0u);
  EXPECT_EQ(index.ChunkFirstSample(3), 3);
  EXPECT_EQ(index.ChunkFirstByte(3), 150u);
}

TEST(AviStreamIndex, NoKeyFrames) {
  AviStreamIndex index = Build({{10, false}, {10, false}}, 0);
  EXPECT_EQ(index.KeyCount(), 0);
  ExpectLookups(index, {{0, 0, -1, -1}, {1, 1, -1, -1}});
}

TEST(AviStreamIndex, Empty) {
  AviStreamIndex index = Build({}, 0);
  EXPECT_EQ(index.SampleCount(), 0);
  EXPECT_EQ(index.TotalBytes(), 0u);
  ExpectLookups(index, {{-1, -1, -1, -1}, {0, -1, -1, -1}, {1, -1, -1, -1}});
  AviStreamIndex audio = Build({}, 4);
  EXPECT_EQ(audio.SampleCount(), 0);
  ExpectLookups(audio, {{0, -1, -1, -1}});
}

// Audio with a sample size: samples are the stream's bytes end to end; an empty
// chunk holds no sample and is never the chunk of one.
TEST(AviStreamIndex, AudioSamplesAcrossChunks) {
  // Bytes: chunk 0 [0, 8), chunk 1 empty at 8, chunk 2 [8, 20), chunk 3 [20, 24).
  AviStreamIndex index = Build({{8, true}, {0, true}, {12, true}, {4, true}}, 4);
  EXPECT_EQ(index.SampleCount(), 6);
  EXPECT_EQ(index.TotalBytes(), 24u);
  EXPECT_EQ(index.SampleSize(), 4u);
  EXPECT_EQ(index.KeyCount(), 3);  // the empty chunk adds none
  ExpectLookups(index, {
                           {-1, -1, -1, -1},
                           {0, 0, 0, 0},
                           {1, 0, 0, 2},
                           {2, 2, 2, 2},
                           {4, 2, 2, 5},
                           {5, 3, 5, 5},
                           {6, -1, -1, -1},
                       });
  std::vector<int64_t> firstSamples = {0, 2, 2, 5};
  std::vector<uint64_t> firstBytes = {0, 8, 8, 20};
  for (size_t i = 0; i < firstSamples.size(); ++i) {
    EXPECT_EQ(index.ChunkFirstSample(i), firstSamples[i]) << i;
    EXPECT_EQ(index.ChunkFirstByte(i), firstBytes[i]) << i;
  }
}

// Chunks that are not whole samples: a sample belongs to the chunk holding its
// first byte, and bytes short of a whole sample at the end are not a sample.
TEST(AviStreamIndex, AudioChunksSplitSamples) {
  AviStreamIndex index = Build({{6, true}, {7, true}}, 4);
  EXPECT_EQ(index.SampleCount(), 3);  // 13 bytes
  ExpectLookups(index, {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 1, 1, -1}, {3, -1, -1, -1}});
  EXPECT_EQ(index.ChunkFirstSample(1), 1);
}

// A trailing empty key chunk would start at SampleCount(): no key lies outside.
TEST(AviStreamIndex, AudioKeysStayInsideTheStream) {
  AviStreamIndex index = Build({{8, false}, {8, true}, {0, true}}, 8);
  EXPECT_EQ(index.SampleCount(), 2);
  EXPECT_EQ(index.KeyCount(), 1);
  ExpectLookups(index, {{0, 0, -1, 1}, {1, 1, 1, 1}, {2, -1, -1, -1}});
}

TEST(AviStreamIndex, OffsetsAndFlagsKept) {
  AviStreamIndex index;
  index.Add(uint64_t(5) << 32, 0xFFFFFFF0u, false);
  index.Add(12, 0, true);
  index.Finalize(0);
  EXPECT_EQ(index.Chunk(0).offset, uint64_t(5) << 32);
  EXPECT_EQ(index.Chunk(0).size, 0xFFFFFFF0u);
  EXPECT_FALSE(index.Chunk(0).key);
  EXPECT_TRUE(index.Chunk(1).key);
  EXPECT_EQ(index.TotalBytes(), 0xFFFFFFF0u);
}

// At most 32 bytes per sample: the entry, its cumulative byte count and its key.
TEST(AviStreamIndex, MemoryPerSample) {
  EXPECT_LE(sizeof(AviChunkRef) + 2 * sizeof(uint64_t), 32u);
}

TEST(AviStreamIndex, ManyChunksBinarySearch) {
  // Chunks of 2, 4, 6 bytes over and over: chunks 3k, 3k+1, 3k+2 hold 1, 2, 3
  // samples of 2 bytes, from sample 6k on.
  std::vector<ChunkRow> rows;
  for (int i = 0; i < 99999; ++i) rows.push_back({uint32_t(2 + (i % 3) * 2), i % 250 == 0});
  AviStreamIndex audio = Build(rows, 2);
  EXPECT_EQ(audio.SampleCount(), 199998);
  EXPECT_EQ(audio.ChunkForSample(6), 3);
  EXPECT_EQ(audio.ChunkForSample(199997), 99998);
  EXPECT_EQ(audio.ChunkFirstSample(500), 999);
  EXPECT_EQ(audio.KeyAtOrBefore(1499), 999);
  EXPECT_EQ(audio.KeyAtOrAfter(1000), 1500);  // chunk 750
  AviStreamIndex video = Build(rows, 0);
  EXPECT_EQ(video.KeyAtOrBefore(99998), 99750);
  EXPECT_EQ(video.KeyAtOrAfter(99751), -1);
}

}  // namespace
}  // namespace zembrel
