#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace planemux {

// A shared mutex whose waiting writers go before new readers (std::shared_mutex on glibc
// prefers readers, so a steady stream of lookups could keep a writer out indefinitely), and
// whose readers on different threads write no common cache line: a reader counts itself in
// its thread's slot and reads a word that only writers change to check that none holds or
// waits. A writer announces itself, then waits until every slot is empty; readers that meet
// an announced writer step back and sleep until no writer is left.
//
// Not recursive: a thread must not take the shared side twice. The shared side is released on
// the thread that took it. Meets SharedMutex, so std::unique_lock and std::shared_lock work.
class WriterFirstMutex {
 public:
  WriterFirstMutex() = default;
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // Threads beyond this many share slots: still correct, their lines are shared.
  static constexpr std::size_t READER_SLOTS = 32;
  struct alignas(64) ReaderSlot {
    std::atomic<std::uint32_t> readers{0};
  };

  ReaderSlot& ownSlot();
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
