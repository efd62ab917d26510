/*
 * Checks the locking rules of a shared mutex that favours writers: readers may overlap, a writer
 * excludes the rest, and a waiting writer blocks new readers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/WriterFirstMutex.h"

namespace planemux {
namespace {

TEST(WriterFirstMutexTest, AWaitingWriterKeepsNewReadersOut) {
  WriterFirstMutex mutex;
  std::shared_lock reader(mutex);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    written = true;
  });
  // Once the writer waits, the shared side is refused to newcomers.
  bool refused = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The writer thread may not be waiting yet, so the probe repeats until a shared try is refused.
  // A granted try is released at once, or it would hold the writer back too.
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    if (mutex.try_lock_shared()) {
      mutex.unlock_shared();
      std::this_thread::yield();
    } else {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(written.load());
  reader.unlock();
  writer.join();
  EXPECT_TRUE(written.load());
}

TEST(WriterFirstMutexTest, ReadersShareAndWritersExclude) {
  WriterFirstMutex mutex;
  {
    std::shared_lock first(mutex);
    EXPECT_TRUE(mutex.try_lock_shared());
    mutex.unlock_shared();
    EXPECT_FALSE(mutex.try_lock());
  }
  std::unique_lock writer(mutex);
  // The join comes before the writer's lock ends, so the probe from the second thread meets a held
  // mutex.
  std::thread other([&] { EXPECT_FALSE(mutex.try_lock_shared()); });
  other.join();
}

}  // namespace
}  // namespace planemux
