/*
 * Counts named events and samples from many threads and writes them as text to a file once per
 * period. Counts arrive through Counter handles into per-thread shards, or through Increment and
 * Add under countersMutex_, and render() sums both. The timer thread in run() shares timerStop_
 * and timerMutex_ with startWithPeriod(), Stop() and the destructor. Nothing is counted until a
 * start has raised on_.
 */
#include "support/StatManager.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <vector>

#include "support/Console.h"
#include "support/Format.h"

namespace planemux {
namespace {

// "Sat Dec 19 14:06:24 UTC 2026", in English whatever the locale, in local time.
std::string formatDate(std::int64_t ms) {
  // Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the order of both arrays
  // matters.
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %s %04d", days[local.tm_wday], months[local.tm_mon],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_zone ? local.tm_zone : "UTC",
                local.tm_year + 1900);
  return text;
}

}  // namespace

StatManager::StatManager(const Clock& clock) : clock_(clock) {}

// Ends the timer thread without a last dump, unlike Stop(). The flag is set under timerMutex_, so
// the thread cannot miss it between testing it and going to sleep.
StatManager::~StatManager() {
  std::unique_lock lock(timerMutex_);
  timerStop_ = true;
  lock.unlock();
  timerWake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

StatManager& StatManager::global() {
  static StatManager instance;
  return instance;
}

bool StatManager::Start(const std::string& fileName, std::int32_t periodSeconds) {
  return startWithPeriod(fileName, std::chrono::seconds(periodSeconds));
}

// Holds timerMutex_ throughout, so the new thread waits at the top of run() until timer_ is
// assigned and this method is done.
bool StatManager::startWithPeriod(const std::string& fileName, std::chrono::milliseconds period) {
  std::lock_guard lock(timerMutex_);
  statFileName_ = fileName;
  startTimeMs_ = clock_.nowMs();
  timerStop_ = false;
  on_.store(true);
  Console::line("Starting stat reporting to " + fileName + " every " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(period).count()) + " seconds");
  try {
    timer_ = std::thread([this, period] { run(period); });
  } catch (...) {
    on_.store(false);
    throw;
  }
  return true;
}

void StatManager::run(std::chrono::milliseconds period) {
  std::unique_lock lock(timerMutex_);
  auto next = std::chrono::steady_clock::now() + period;
  while (true) {
    // The stop flag is tested before the time, so a stop wins over a dump that is due. After a
    // dump longer than the period, `next` is already past and the following dump starts at once.
    if (timerWake_.wait_until(lock, next, [this] { return timerStop_; })) return;
    // Fixed delay: the next dump comes one period after this one began, however long it takes.
    next = std::chrono::steady_clock::now() + period;
    // Released during the dump so that Stop() can set the flag meanwhile instead of waiting for
    // the file.
    lock.unlock();
    WriteFile();
    lock.lock();
  }
}

bool StatManager::Stop() {
  std::unique_lock lock(timerMutex_);
  // Not started, or stopped already: there is no thread to end and no last dump is written.
  if (!timer_.joinable()) return true;
  timerStop_ = true;
  // Must come before join(): the timer thread needs this mutex to see the flag and return, so
  // joining with it held would deadlock.
  lock.unlock();
  timerWake_.notify_all();
  timer_.join();  // a dump in progress finishes before the last one
  WriteFile();
  return true;
}

// The caller holds countersMutex_. Entries are never erased, so the map's size is the next free
// slot: the ninth name gets slot 8, which opens a second block at index 0. References stay valid
// because std::map does not move its nodes.
StatManager::CounterEntry& StatManager::entryLocked(std::string_view name) {
  auto found = counters_.find(name);
  if (found != counters_.end()) return found->second;
  const std::size_t slot = counters_.size();
  if (slot % NAMES_PER_BLOCK == 0) blocks_.push_back(std::make_unique<Block>());
  CounterEntry entry{0, blocks_.back().get(), slot % NAMES_PER_BLOCK};
  return counters_.emplace(std::string(name), entry).first->second;
}

// The caller holds countersMutex_, which covers `locked` but not the shards: handles may add while
// the sum is taken, and such a count may show only in the next sum.
std::int64_t StatManager::countLocked(const CounterEntry& entry) {
  std::int64_t count = entry.locked;
  for (const ShardLine& shard : entry.block->shards) count += shard.counts[entry.index].load(std::memory_order_relaxed);
  return count;
}

StatManager::Counter StatManager::counter(std::string_view name) {
  std::lock_guard lock(countersMutex_);
  CounterEntry& entry = entryLocked(name);
  // The handle keeps the block's address, which holds when blocks_ grows because only the
  // unique_ptrs move.
  return Counter(on_, *entry.block, entry.index);
}

std::int64_t StatManager::Increment(std::string_view name) {
  if (!on_.load(std::memory_order_relaxed)) return 0;
  std::lock_guard lock(countersMutex_);
  CounterEntry& entry = entryLocked(name);
  ++entry.locked;
  return countLocked(entry);
}

std::int64_t StatManager::Add(std::string_view name, std::int64_t value) {
  std::int64_t n = Increment(name);
  // Increment answers 0 while statistics are off, and then no sample is kept either.
  if (n < 1) return n;
  auto entry = [&](auto& map, auto initial) -> auto& {
    auto found = map.find(name);
    if (found == map.end()) found = map.emplace(std::string(name), initial).first;
    return found->second;
  };
  {
    std::lock_guard lock(minimumsMutex_);
    // Starting from the largest value makes the first sample the minimum; the maximum below starts
    // from the smallest for the same reason.
    auto& minimum = entry(minimums_, std::numeric_limits<std::int64_t>::max());
    if (value < minimum) minimum = value;
  }
  {
    std::lock_guard lock(maximumsMutex_);
    auto& maximum = entry(maximums_, std::numeric_limits<std::int64_t>::min());
    if (maximum < value) maximum = value;
  }
  {
    std::lock_guard lock(averagesMutex_);
    auto& average = entry(averages_, 0.0);
    // Running mean without keeping the samples: with n = 3, an average of 10 and a value of 16 it
    // becomes (2 * 10 + 16) / 3 = 12.
    average = (static_cast<double>(n - 1) * average + static_cast<double>(value)) / static_cast<double>(n);
  }
  return n;
}

std::string StatManager::render() {
  std::string text = "Started: " + formatDate(startTimeMs_) + "\r\n";
  text += "Updated: " + formatDate(clock_.nowMs()) + "\r\n";
  std::lock_guard lock(countersMutex_);
  // std::map keeps the names in plain character order.
  for (const auto& entry : counters_) {
    // Named copies: clang 14 cannot capture structured bindings in the lambda.
    const std::string& name = entry.first;
    const std::int64_t count = countLocked(entry.second);
    if (count == 0) continue;  // a handle resolved but never counted
    // Takes one sample lock at a time inside the counters lock; Add holds no counters lock when it
    // takes them, so the two cannot deadlock.
    auto lookup = [&](std::mutex& mutex, auto& map, auto fallback) {
      std::lock_guard sampleLock(mutex);
      auto found = map.find(name);
      return found == map.end() ? fallback : found->second;
    };
    std::int64_t minimum = lookup(minimumsMutex_, minimums_, std::int64_t{0});
    std::int64_t maximum = lookup(maximumsMutex_, maximums_, std::int64_t{0});
    double average = lookup(averagesMutex_, averages_, 0.0);
    // Names without samples get the zero fallbacks and print as a plain count; so does a name
    // whose samples were all 0.
    if (minimum == 0 && maximum == 0 && average == 0.0) {
      text += name + ": " + std::to_string(count) + "\r\n";
    } else {
      text += name + ": MIN=" + std::to_string(minimum) + " MAX=" + std::to_string(maximum) +
              " AVG=" + formatFixed6(average) + "\r\n";
    }
  }
  return text;
}

// dumpMutex_ keeps two dumps from writing the file at the same time. Each dump replaces the whole
// file, and one that cannot open it is reported on the console and dropped.
void StatManager::WriteFile() {
  std::lock_guard lock(dumpMutex_);
  Console::line("Dumping stats to " + statFileName_);
  std::string text = render();
  std::ofstream file(statFileName_, std::ios::binary | std::ios::trunc);
  if (!file) {
    Console::line(statFileName_ + " (" + std::strerror(errno) + ")");
    return;
  }
  file << text << '\n';
}

}  // namespace planemux
