#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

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

// A reader that arrives while a writer waits sleeps until that writer is done, then gets in.
TEST(WriterFirstMutexTest, ABlockedReaderComesAfterTheWaitingWriter) {
  WriterFirstMutex mutex;
  std::mutex orderMutex;
  std::vector<std::string> order;
  auto record = [&](const char* who) {
    std::lock_guard lock(orderMutex);
    order.emplace_back(who);
  };
  std::shared_lock first(mutex);
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    record("writer");
  });
  while (mutex.try_lock_shared()) {  // until the writer has announced itself
    mutex.unlock_shared();
    std::this_thread::yield();
  }
  std::thread reader([&] {
    std::shared_lock lock(mutex);
    record("reader");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  first.unlock();
  writer.join();
  reader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader"}));
}

// Readers and writers on many threads: a writer never overlaps a reader or another writer, and
// every thread finishes (a lost wake-up would leave one asleep and the test would time out).
TEST(WriterFirstMutexTest, ManyReadersAndWritersNeverOverlapAndAllFinish) {
  constexpr int READERS = 6;
  constexpr int WRITERS = 3;
  constexpr int READS = 20000;
  constexpr int WRITES = 2000;
  WriterFirstMutex mutex;
  long first = 0;  // guarded by mutex; always equal to second outside a write
  long second = 0;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < READERS; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < READS; ++i) {
        std::shared_lock lock(mutex);
        if (first != second) torn.fetch_add(1);
      }
    });
  }
  for (int w = 0; w < WRITERS; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < WRITES; ++i) {
        std::unique_lock lock(mutex);
        ++first;
        if (i % 64 == 0) std::this_thread::yield();  // let readers run into a held write
        ++second;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(first, WRITERS * WRITES);
  EXPECT_EQ(second, WRITERS * WRITES);
}

}  // namespace
}  // namespace planemux
