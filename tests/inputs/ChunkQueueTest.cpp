/*
 * Checks the bounded queue in order on one thread, then under contention with one producer and
 * three consumers, where no chunk may be lost or handed out twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "inputs/ChunkQueue.h"

namespace planemux {
namespace {

TEST(ChunkQueueTest, FirstInFirstOutUpToItsBound) {
  // The bound is rounded up: 3 asked for gives 4 places, so chunks 0 to 3 fit and the fifth is
  // refused.
  ChunkQueue queue(3);
  EXPECT_EQ(queue.capacity(), 4u);
  for (std::uint8_t k = 0; k < 4; ++k) {
    ChunkQueue::Chunk chunk{k};
    EXPECT_TRUE(queue.tryPush(chunk));
  }
  ChunkQueue::Chunk refused{9, 9};
  EXPECT_FALSE(queue.tryPush(refused));
  EXPECT_EQ(refused, (ChunkQueue::Chunk{9, 9}));  // left with the caller
  for (std::uint8_t k = 0; k < 4; ++k) EXPECT_EQ(queue.tryPop(), ChunkQueue::Chunk{k});
  EXPECT_EQ(queue.tryPop(), std::nullopt);
  ChunkQueue::Chunk again{5};
  EXPECT_TRUE(queue.tryPush(again));  // the ring turns over
  EXPECT_EQ(queue.tryPop(), ChunkQueue::Chunk{5});
}

TEST(ChunkQueueTest, EveryChunkReachesExactlyOneConsumer) {
  ChunkQueue queue(8);
  constexpr int kChunks = 20000;
  std::vector<std::atomic<int>> seen(kChunks);
  std::atomic<int> taken{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      // Consumers leave by the shared count, not on an empty queue, which may only mean that the
      // producer is behind.
      while (taken.load() < kChunks) {
        if (auto chunk = queue.tryPop()) {
          // Puts the number back together, low byte first: 300 travels as {44, 1} and returns as
          // 44 + 256.
          const int k = (*chunk)[0] | (*chunk)[1] << 8;
          seen[static_cast<std::size_t>(k)].fetch_add(1);
          taken.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (int k = 0; k < kChunks; ++k) {
    ChunkQueue::Chunk chunk{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8)};
    while (!queue.tryPush(chunk)) std::this_thread::yield();
  }
  for (auto& consumer : consumers) consumer.join();
  for (int k = 0; k < kChunks; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << k;
}

}  // namespace
}  // namespace planemux
