/*
 * Exercises the pool that hands sample chunks from a reading thread to processing threads. A chunk
 * goes round in a fixed order: acquire, fill, publish, take by tryTake or waitForChunk, release.
 * The first tests pin down the bound, the order and the end of a wait; the next two pin down how
 * many sleepers a publish wakes; the last runs one producer against four consumers. Threads that
 * wait share a stop flag, which is raised before wakeAll so that a woken thread finds it set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "inputs/ChunkPool.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

TEST(ChunkPoolTest, MakesChunksOnDemandUpToItsBoundAndReusesReleasedOnes) {
  ChunkPool pool(64, 3);
  SampleChunk* first = pool.acquire();
  SampleChunk* second = pool.acquire();
  SampleChunk* third = pool.acquire();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(pool.acquire(), nullptr);  // all three in use: nothing to read into
  EXPECT_EQ(pool.made(), 3u);

  // Published in the opposite order to acquiring, so the takes below can tell publishing order
  // from the order of creation.
  pool.publish(second);
  pool.publish(first);
  EXPECT_EQ(pool.tryTake(), second);  // in the order published
  pool.release(second);
  // It is the only free chunk: the first is still published and the third was never given back.
  EXPECT_EQ(pool.acquire(), second);  // the released one, not a new one
  EXPECT_EQ(pool.tryTake(), first);
  EXPECT_EQ(pool.tryTake(), nullptr);
  EXPECT_EQ(pool.made(), 3u);
}

TEST(ChunkPoolTest, WakeAllEndsTheWaitOfIdleThreadsOnceTheirStopIsRaised) {
  ChunkPool pool(64, 4);
  std::atomic<bool> stop{false};
  // A future from std::async waits for its thread when destroyed, so the threads must be let go
  // before the test ends. The pool and the flag are declared earlier and outlive them.
  std::vector<std::future<SampleChunk*>> waits;
  for (int k = 0; k < 3; ++k) waits.push_back(std::async(std::launch::async, [&] { return pool.waitForChunk(stop); }));
  for (auto& wait : waits) EXPECT_EQ(wait.wait_for(50ms), std::future_status::timeout);  // asleep, no chunk
  stop.store(true);
  pool.wakeAll();
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(wait.get(), nullptr);
  }
}

TEST(ChunkPoolTest, APublishHandsItsChunkToOneSleepingThreadAndLeavesTheOthersAsleep) {
  ChunkPool pool(64, 4);
  std::atomic<bool> stop{false};
  std::vector<std::future<SampleChunk*>> waits;
  for (int k = 0; k < 3; ++k) waits.push_back(std::async(std::launch::async, [&] { return pool.waitForChunk(stop); }));
  for (auto& wait : waits) EXPECT_EQ(wait.wait_for(50ms), std::future_status::timeout);
  SampleChunk* chunk = pool.acquire();
  pool.publish(chunk);
  // A zero time-out only asks for the state and does not block.
  auto isReady = [](std::future<SampleChunk*>& wait) { return wait.wait_for(0ms) == std::future_status::ready; };
  for (int tries = 0; tries < 500 && std::none_of(waits.begin(), waits.end(), isReady); ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(50ms);  // time for a second thread to wake, were one woken
  int ready = 0;
  for (auto& wait : waits) {
    if (!isReady(wait)) continue;
    ++ready;
    // get() also empties the future, which is how the last loop tells the served thread from those
    // still asleep.
    EXPECT_EQ(wait.get(), chunk);
  }
  EXPECT_EQ(ready, 1);
  stop.store(true);
  pool.wakeAll();
  for (auto& wait : waits) {
    if (wait.valid()) {
      EXPECT_EQ(wait.get(), nullptr);
    }
  }
}

// The test thread plays a processing thread that holds a chunk and comes back for the next one.
TEST(ChunkPoolTest, NoSleeperIsWokenForAChunkThatAThreadHoldingOneWillTake) {
  ChunkPool pool(64, 8);
  std::atomic<bool> stop{false};
  // The result of acquire needs no null check: five chunks at most are made here, under a bound of
  // 8.
  auto publishNew = [&pool] {
    SampleChunk* chunk = pool.acquire();
    pool.publish(chunk);
    return chunk;
  };
  SampleChunk* first = publishNew();
  // Taken before the sleepers start, so that this thread is the holder and none of them can get
  // the first chunk.
  ASSERT_EQ(pool.tryTake(), first);
  std::vector<std::future<SampleChunk*>> sleepers;
  for (int k = 0; k < 2; ++k) {
    sleepers.push_back(std::async(std::launch::async, [&] { return pool.waitForChunk(stop); }));
  }
  auto ready = [&sleepers] {
    std::vector<std::future<SampleChunk*>*> done;
    for (auto& sleeper : sleepers) {
      // A future already read by get() is no longer valid and must not be asked for its state, so
      // valid() comes first.
      if (sleeper.valid() && sleeper.wait_for(0ms) == std::future_status::ready) done.push_back(&sleeper);
    }
    return done;
  };
  auto settle = [&] {
    for (int tries = 0; tries < 500 && ready().empty(); ++tries) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);  // time for a second thread to wake, were one woken
  };
  // Lets both sleepers fall asleep before anything is published.
  std::this_thread::sleep_for(50ms);

  SampleChunk* second = publishNew();  // one waiting, one held: left to the holder
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(ready().empty());
  pool.release(first);
  EXPECT_EQ(pool.tryTake(), second);

  SampleChunk* third = publishNew();
  SampleChunk* fourth = publishNew();  // two waiting, one held: one sleeper takes the oldest
  settle();
  auto woken = ready();
  ASSERT_EQ(woken.size(), 1u);
  EXPECT_EQ(woken[0]->get(), third);
  // Released on behalf of the sleeper, whose thread ended when it returned the chunk. This thread
  // then swaps the second for the fourth and is the only holder again.
  pool.release(third);
  pool.release(second);
  EXPECT_EQ(pool.tryTake(), fourth);

  SampleChunk* fifth = publishNew();  // left to the holder again, until it leaves
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(ready().empty());
  pool.release(fourth);
  // Says that this thread will not come back for another chunk, so the fifth has to go to the
  // remaining sleeper.
  pool.leave();
  settle();
  woken = ready();
  ASSERT_EQ(woken.size(), 1u);
  EXPECT_EQ(woken[0]->get(), fifth);
  pool.release(fifth);
  stop.store(true);
  pool.wakeAll();
}

TEST(ChunkPoolTest, ManyThreadsGetEveryPublishedChunkOnceAndItsBytesWhole) {
  constexpr std::size_t kBytes = 4096;
  constexpr std::uint32_t kChunks = 20000;
  ChunkPool pool(kBytes, 6);
  std::atomic<bool> stop{false};
  std::vector<std::atomic<int>> seen(kChunks);
  std::atomic<std::uint32_t> taken{0};
  std::atomic<bool> torn{false};
  // A chunk starts with its number; every later byte k holds number + k.
  std::vector<std::thread> consumers;
  for (int c = 0; c < 4; ++c) {
    consumers.emplace_back([&] {
      // Null ends the loop; it is expected only after stop is raised.
      while (SampleChunk* chunk = pool.waitForChunk(stop)) {
        std::uint32_t number;
        std::memcpy(&number, chunk->bytes.get(), sizeof number);
        for (std::size_t k = sizeof number; k < chunk->length; ++k) {
          // Neighbouring numbers give different bytes at every k, so a chunk overwritten by the
          // next one while being read shows up as torn.
          if (chunk->bytes[k] != static_cast<std::uint8_t>(number + k)) torn.store(true);
        }
        seen[number].fetch_add(1);
        pool.release(chunk);
        // Counted after the release, so once taken reaches published, every chunk is back in the
        // pool.
        taken.fetch_add(1);
      }
    });
  }
  std::uint32_t published = 0;
  std::uint32_t dropped = 0;
  for (std::uint32_t number = 0; number < kChunks; ++number) {
    SampleChunk* chunk = pool.acquire();
    // The producer never waits for a free chunk: it drops the number and goes on, so a dropped
    // number keeps a count of 0 in seen.
    if (!chunk) {
      ++dropped;
      std::this_thread::yield();
      continue;
    }
    // Lengths run from 2048 to 4095, so a reused chunk must carry its new length. Number 5000
    // gives 2048 + 904 = 2952, and its byte 4 is 5004 modulo 256, which is 140.
    chunk->length = kBytes / 2 + number % (kBytes / 2);
    std::memcpy(chunk->bytes.get(), &number, sizeof number);
    for (std::size_t k = sizeof number; k < chunk->length; ++k) chunk->bytes[k] = static_cast<std::uint8_t>(number + k);
    pool.publish(chunk);
    ++published;
  }
  while (taken.load() < published) std::this_thread::sleep_for(1ms);
  // Raised only when all published chunks are taken, so no consumer can leave one behind.
  stop.store(true);
  pool.wakeAll();
  for (auto& consumer : consumers) consumer.join();
  EXPECT_FALSE(torn.load());
  EXPECT_LE(pool.made(), 6u);
  // At most once each, together with as many takes as publishes, means that no chunk was lost or
  // handed out twice.
  for (std::uint32_t number = 0; number < kChunks; ++number) ASSERT_LE(seen[number].load(), 1) << number;
  EXPECT_EQ(taken.load(), published);
  EXPECT_EQ(published + dropped, kChunks);
}

}  // namespace
}  // namespace planemux
