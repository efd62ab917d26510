#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "support/ThreadSafety.h"

namespace planemux {

// A shared mutex whose waiting writers go before new readers (std::shared_mutex on glibc
// prefers readers, so a steady stream of lookups could keep a writer out indefinitely), and
// whose readers on different threads write no common cache line: a reader counts itself in
// its thread's slot and reads a word that only writers change to check that none holds or
// waits. A writer announces itself, then waits until every slot is empty; readers that meet
// an announced writer step back and sleep until no writer is left.
//
// Not recursive: a thread must not take the shared side twice. The shared side is released on
// the thread that took it. Meets SharedMutex, so std::unique_lock and std::shared_lock work;
// ExclusiveLock and SharedLock (support/Mutex.h) let the thread-safety analysis follow it.
class PLANEMUX_CAPABILITY("mutex") WriterFirstMutex {
 public:
  WriterFirstMutex() = default;
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;

  void lock() PLANEMUX_ACQUIRE();
  bool try_lock() PLANEMUX_TRY_ACQUIRE(true);
  void unlock() PLANEMUX_RELEASE();
  void lock_shared() PLANEMUX_ACQUIRE_SHARED();
  bool try_lock_shared() PLANEMUX_TRY_ACQUIRE_SHARED(true);
  void unlock_shared() PLANEMUX_RELEASE_SHARED();
  // For a caller that holds the shared side through a path the analysis cannot follow: from
  // here on the analysis takes it as held. A debug build checks that the caller's slot counts a
  // reader (a thread sharing the slot may be the one that counts).
  void assertSharedHeld() const PLANEMUX_ASSERT_SHARED_CAPABILITY(this);

 private:
  // Threads beyond this many share slots: still correct, their lines are shared.
  static constexpr std::size_t READER_SLOTS = 32;
  struct alignas(64) ReaderSlot {
    std::atomic<std::uint32_t> readers{0};
  };

  ReaderSlot& ownSlot();
  const ReaderSlot& ownSlot() const;
  // Takes the caller out of its slot again and wakes a writer that may wait for it.
  void leave(ReaderSlot& slot);
  void waitForReaders();
  void releaseWriter();

  ReaderSlot slots_[READER_SLOTS];
  // Writers that hold or wait for the exclusive side; readers only read it, until a writer comes.
  alignas(64) std::atomic<std::uint32_t> writers_{0};
  std::mutex exclusive_;  // one writer at a time
};

}  // namespace planemux
