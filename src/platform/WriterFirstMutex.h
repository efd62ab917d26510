#pragma once

#include <memory>

namespace planemux {

// A shared mutex whose waiting writers go before new readers. std::shared_mutex on glibc
// prefers readers, so a steady stream of lookups can keep a writer out indefinitely.
// Not recursive: a thread must not take the shared side twice. Meets SharedMutex, so
// std::unique_lock and std::shared_lock work with it.
class WriterFirstMutex {
 public:
  WriterFirstMutex();
  ~WriterFirstMutex();
  WriterFirstMutex(const WriterFirstMutex&) = delete;
  WriterFirstMutex& operator=(const WriterFirstMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  struct Native;  // the pthread lock, kept out of this header
  std::unique_ptr<Native> native_;
};

}  // namespace planemux
