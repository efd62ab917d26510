#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoders/ModeSDemodulator.h"
#include "helpers/IqSamples.h"
#include "inputs/ChunkPool.h"
#include "inputs/SampleChunker.h"

namespace planemux {
namespace {

using testing::Bytes;

struct Found {
  std::int64_t position;  // pair index in the whole stream
  std::vector<std::int32_t> values;
  bool operator==(const Found&) const = default;
};

// Demodulates each chunk as a processing thread would, placing its finds in the stream: a
// chunk's first pair lies `chunk pairs - new pairs` before the pairs that are new in it.
class StreamScan {
 public:
  void add(const Bytes& chunk, std::size_t newPairs) {
    const std::int64_t first =
        pairs_ + static_cast<std::int64_t>(newPairs) - static_cast<std::int64_t>(chunk.size() / 2);
    ModeSDemodulator::scan(chunk.data(), chunk.size(), [&](std::int32_t position, std::span<std::int32_t> frame) {
      found.push_back({first + position, {frame.begin(), frame.end()}});
    });
    pairs_ += static_cast<std::int64_t>(newPairs);
  }
  std::vector<Found> found;

 private:
  std::int64_t pairs_ = 0;
};

std::vector<Found> singleChunk(const Bytes& stream) {
  std::vector<Found> found;
  ModeSDemodulator::scan(stream.data(), stream.size(), [&](std::int32_t position, std::span<std::int32_t> frame) {
    found.push_back({position, {frame.begin(), frame.end()}});
  });
  return found;
}

// A reader and one processing thread in one: reads `count` bytes into the chunker and takes
// back the chunk they complete, if any.
class Reads {
 public:
  explicit Reads(std::size_t readBytes) : pool(SampleChunker::chunkBytes(readBytes), 2), chunker(pool) {}

  Bytes next(const std::uint8_t* bytes, std::size_t count) {
    const auto space = chunker.readSpace();
    EXPECT_LE(count, space.size());
    std::copy(bytes, bytes + count, space.begin());
    EXPECT_TRUE(chunker.commit(count));
    SampleChunk* chunk = pool.tryTake();
    if (!chunk) return {};
    Bytes taken(chunk->bytes.get(), chunk->bytes.get() + chunk->length);
    pool.release(chunk);
    return taken;
  }

  ChunkPool pool;
  SampleChunker chunker;
};

TEST(SampleChunkerTest, RandomReadsFindExactlyTheFramesOfOneChunk) {
  const Bytes recording = testing::testData("modes1.bin");
  const auto expected = singleChunk(recording);
  ASSERT_FALSE(expected.empty());
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    // Reads from 1 byte to beyond a long frame, odd and even.
    std::uniform_int_distribution<std::size_t> readSize(1, seed == 1 ? 7 : 3000);
    Reads reads(3000);
    StreamScan stream;
    std::size_t streamBytes = 0;
    for (std::size_t offset = 0; offset < recording.size();) {
      const std::size_t count = std::min(readSize(random), recording.size() - offset);
      const Bytes chunk = reads.next(recording.data() + offset, count);
      offset += count;
      const std::size_t newPairs = offset / 2 - streamBytes / 2;
      streamBytes = offset & ~std::size_t{1};
      EXPECT_EQ(chunk.empty(), newPairs == 0);
      EXPECT_EQ(chunk.size() % 2, 0u);
      if (!chunk.empty()) stream.add(chunk, newPairs);
    }
    EXPECT_EQ(stream.found, expected) << "seed " << seed;
    EXPECT_EQ(reads.pool.made(), 2u);  // the chunk read into and the one handed on, again and again
  }
}

TEST(SampleChunkerTest, CarriesAnOddByteAndTheLast240Pairs) {
  Reads reads(1000);
  Bytes stream(2000);
  for (std::size_t k = 0; k < stream.size(); ++k) stream[k] = static_cast<std::uint8_t>(k * 7);
  auto slice = [&](std::size_t from, std::size_t to) { return Bytes(stream.begin() + from, stream.begin() + to); };

  EXPECT_EQ(reads.next(stream.data(), 1), Bytes{});                // half a pair: held back
  EXPECT_EQ(reads.next(stream.data() + 1, 4), slice(0, 4));        // the held byte joins its pair
  EXPECT_EQ(reads.next(stream.data() + 5, 600), slice(0, 604));    // the stream so far, then new pairs
  EXPECT_EQ(reads.next(stream.data() + 605, 1), slice(124, 606));  // 240 pairs before the new one
  EXPECT_EQ(reads.next(stream.data() + 606, 0), Bytes{});
  EXPECT_EQ(reads.next(stream.data() + 606, 1000), slice(126, 1606));

  reads.chunker.reset();  // a new connection: nothing of the old stream
  EXPECT_EQ(reads.next(stream.data() + 1, 3), slice(1, 3));
}

TEST(SampleChunkerTest, ExhaustedPoolDropsTheChunkAndTheNextStartsWithItsTail) {
  Bytes stream(3000);
  for (std::size_t k = 0; k < stream.size(); ++k) stream[k] = static_cast<std::uint8_t>(k * 13 + 1);
  auto slice = [&](std::size_t from, std::size_t to) { return Bytes(stream.begin() + from, stream.begin() + to); };
  ChunkPool pool(SampleChunker::chunkBytes(1000), 3);
  SampleChunker chunker(pool);
  auto read = [&](std::size_t from, std::size_t count) {
    const auto space = chunker.readSpace();
    std::copy(stream.begin() + from, stream.begin() + from + count, space.begin());
    return chunker.commit(count);
  };
  auto take = [&] {
    SampleChunk* chunk = pool.tryTake();
    if (!chunk) return Bytes{};
    Bytes taken(chunk->bytes.get(), chunk->bytes.get() + chunk->length);
    pool.release(chunk);
    return taken;
  };

  EXPECT_TRUE(read(0, 600));
  EXPECT_TRUE(read(600, 601));    // two chunks wait, the third is read into
  EXPECT_FALSE(read(1201, 300));  // no free chunk to go on with: this one is dropped
  EXPECT_FALSE(read(1501, 1));    // still none
  EXPECT_EQ(take(), slice(0, 600));
  EXPECT_EQ(take(), slice(120, 1200));
  EXPECT_EQ(take(), Bytes{});  // nothing of the dropped reads
  EXPECT_TRUE(read(1502, 500));
  EXPECT_EQ(take(), slice(1022, 2002));  // the 240 pairs before it, from the dropped reads
  EXPECT_EQ(pool.made(), 3u);
}

}  // namespace
}  // namespace planemux
