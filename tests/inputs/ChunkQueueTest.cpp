#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "inputs/ChunkPool.h"
#include "inputs/ChunkQueue.h"

namespace planemux {
namespace {

TEST(ChunkQueueTest, FirstInFirstOutUpToItsBound) {
  ChunkQueue queue(3);
  EXPECT_EQ(queue.capacity(), 4u);
  std::vector<SampleChunk> chunks(5);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(queue.tryPush(&chunks[k]));
  EXPECT_FALSE(queue.tryPush(&chunks[4]));
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(queue.tryPop(), &chunks[k]);
  EXPECT_EQ(queue.tryPop(), nullptr);
  EXPECT_TRUE(queue.tryPush(&chunks[4]));  // the ring turns over
  EXPECT_EQ(queue.tryPop(), &chunks[4]);
}

TEST(ChunkQueueTest, EveryChunkReachesExactlyOneConsumer) {
  ChunkQueue queue(8);
  constexpr int kChunks = 20000;
  std::vector<SampleChunk> chunks(kChunks);
  std::vector<std::atomic<int>> seen(kChunks);
  std::atomic<int> taken{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      while (taken.load() < kChunks) {
        if (SampleChunk* chunk = queue.tryPop()) {
          seen[chunk->length].fetch_add(1);
          taken.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (std::size_t k = 0; k < kChunks; ++k) {
    chunks[k].length = k;  // written before the push, read after the pop
    while (!queue.tryPush(&chunks[k])) std::this_thread::yield();
  }
  for (auto& consumer : consumers) consumer.join();
  for (int k = 0; k < kChunks; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << k;
}

}  // namespace
}  // namespace planemux
