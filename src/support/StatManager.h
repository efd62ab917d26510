#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Clock.h"
#include "support/ThreadSlot.h"

namespace planemux {

// Process-wide named counters and min/max/average samples, dumped to a text file every period
// while the service runs. While it is off, Increment and Add do nothing and answer 0.
// Thread-safe: Increment and Add are called on every decoding thread. Lock order: counters,
// then one of the three sample maps at a time.
//
// A count is the sum of a count taken under the counters lock (Increment, Add) and per-thread
// shards that Counter handles add to without any lock; a dump or an Increment sums them. A
// name is written once its count is above zero, so resolving a handle alone writes nothing.
class StatManager {
  // Threads beyond this many share shards; the counts stay exact, only the lines are shared.
  static constexpr std::size_t SHARDS = 64;
  static constexpr std::size_t NAMES_PER_BLOCK = 8;  // one 64-byte line of counts per shard
  struct alignas(64) ShardLine {
    std::atomic<std::int64_t> counts[NAMES_PER_BLOCK] = {};
  };
  struct Block {
    ShardLine shards[SHARDS];
  };

 public:
  // A name's counter resolved once: counting through it takes no lock and no look-up, only one
  // relaxed increment of a line the calling thread has to itself. Valid as long as its manager.
  class Counter {
   public:
    void increment() const {
      if (!on_->load(std::memory_order_relaxed)) return;
      block_->shards[threadSlot() % SHARDS].counts[index_].fetch_add(1, std::memory_order_relaxed);
    }

   private:
    friend class StatManager;
    Counter(const std::atomic<bool>& on, Block& block, std::size_t index) : on_(&on), block_(&block), index_(index) {}
    const std::atomic<bool>* on_;
    Block* block_;
    std::size_t index_;
  };

  explicit StatManager(const Clock& clock = systemClock());
  ~StatManager();
  StatManager(const StatManager&) = delete;
  StatManager& operator=(const StatManager&) = delete;

  // The one instance the program counts into.
  static StatManager& global();

  // Throws std::system_error when the timer thread cannot be created; statistics stay off.
  bool Start(const std::string& fileName, std::int32_t periodSeconds);
  // As Start, with a period of any length (tests).
  bool startWithPeriod(const std::string& fileName, std::chrono::milliseconds period);
  bool Stop();
  std::int64_t Increment(std::string_view name);
  std::int64_t Add(std::string_view name, std::int64_t value);
  // The handle of a name, for callers that count it on every frame. Counts while on, like Increment.
  Counter counter(std::string_view name);
  void WriteFile();

 private:
  template <typename V>
  using NameMap = std::map<std::string, V, std::less<>>;

  struct CounterEntry {
    std::int64_t locked = 0;  // the counts of Increment and Add
    Block* block;
    std::size_t index;
  };

  void run(std::chrono::milliseconds period);
  std::string render();
  CounterEntry& entryLocked(std::string_view name);
  static std::int64_t countLocked(const CounterEntry& entry);

  const Clock& clock_;
  // Read on every count: kept off the lines that counting and dumping write.
  alignas(64) std::atomic<bool> on_{false};
  std::string statFileName_;  // written by Start before on_ is raised
  std::int64_t startTimeMs_ = 0;

  alignas(64) std::mutex countersMutex_;
  NameMap<CounterEntry> counters_;              // guarded by countersMutex_
  std::vector<std::unique_ptr<Block>> blocks_;  // guarded by countersMutex_; a block never moves
  std::mutex minimumsMutex_;
  NameMap<std::int64_t> minimums_;  // guarded by minimumsMutex_
  std::mutex maximumsMutex_;
  NameMap<std::int64_t> maximums_;  // guarded by maximumsMutex_
  std::mutex averagesMutex_;
  NameMap<double> averages_;  // guarded by averagesMutex_

  std::mutex timerMutex_;  // guards the timer thread's life and serialises dumps with Stop's dump
  std::condition_variable timerWake_;
  bool timerStop_ = false;  // guarded by timerMutex_
  std::thread timer_;
  std::mutex dumpMutex_;
};

}  // namespace planemux
