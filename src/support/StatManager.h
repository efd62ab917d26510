#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/Clock.h"

namespace planemux {

// Process-wide named counters and min/max/average samples, dumped to a text file every period
// while the service runs. While it is off, Increment and Add do nothing and answer 0.
// Thread-safe: Increment and Add are called on every decoding thread. Lock order: counters,
// then one of the three sample maps at a time.
class StatManager {
 public:
  explicit StatManager(const Clock& clock = systemClock());
  ~StatManager();
  StatManager(const StatManager&) = delete;
  StatManager& operator=(const StatManager&) = delete;

  // The one instance the program counts into.
  static StatManager& global();

  // Throws std::system_error when the timer thread cannot be created; statistics stay off.
  bool Start(const std::string& fileName, std::int32_t periodSeconds);
  // As Start, with a period of any length (tests).
  bool StartWithPeriod(const std::string& fileName, std::chrono::milliseconds period);
  bool Stop();
  std::int64_t Increment(std::string_view name);
  std::int64_t Add(std::string_view name, std::int64_t value);
  void WriteFile();

 private:
  template <typename V>
  using NameMap = std::map<std::string, V, std::less<>>;

  void run(std::chrono::milliseconds period);
  std::string render();

  const Clock& clock_;
  std::atomic<bool> on_{false};
  std::string statFileName_;  // written by Start before on_ is raised
  std::int64_t startTimeMs_ = 0;

  std::mutex countersMutex_;
  NameMap<std::int64_t> counters_;  // guarded by countersMutex_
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
