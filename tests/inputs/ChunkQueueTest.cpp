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

// Fewer chunks than cells circulate among threads that each pop one and push it back: the ring
// is never full, so a push must never be refused, even while another thread is between claiming
// a cell and giving it up.
TEST(ChunkQueueTest, APushIsNeverRefusedWhileTheRingHasRoom) {
  ChunkQueue queue(4);
  std::vector<SampleChunk> chunks(3);
  for (auto& chunk : chunks) ASSERT_TRUE(queue.tryPush(&chunk));
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200000; ++k) {
        SampleChunk* chunk = queue.tryPop();
        if (!chunk) continue;
        if (!queue.tryPush(chunk)) {
          refused.fetch_add(1);
          return;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused.load(), 0);
  int left = 0;
  while (queue.tryPop()) ++left;
  EXPECT_EQ(left, 3);
}

// Several threads push while one pops. Every push counted as finished before a pop starts is in
// the ring then, so that pop must find a chunk, even while an earlier push is still under way.
TEST(ChunkQueueTest, APopFindsAChunkWhileAFinishedPushIsInTheRing) {
  ChunkQueue queue(8);
  constexpr int kPushers = 4;
  constexpr int kPushesEach = 50000;
  std::vector<SampleChunk> chunks(kPushers);
  std::atomic<int> finished{0};
  std::vector<std::thread> pushers;
  for (int t = 0; t < kPushers; ++t) {
    pushers.emplace_back([&, t] {
      for (int k = 0; k < kPushesEach; ++k) {
        while (!queue.tryPush(&chunks[static_cast<std::size_t>(t)])) std::this_thread::yield();
        finished.fetch_add(1);
      }
    });
  }
  int popped = 0;
  int missed = 0;
  while (popped < kPushers * kPushesEach) {
    const bool oneIsIn = finished.load() > popped;
    if (queue.tryPop()) {
      ++popped;
    } else if (oneIsIn) {
      ++missed;
    }
  }
  for (auto& pusher : pushers) pusher.join();
  EXPECT_EQ(missed, 0);
}

}  // namespace
}  // namespace planemux
