#pragma once

#include <mutex>

#include "support/ThreadSafety.h"

namespace planemux {

// std::mutex as a lock the thread-safety analysis knows; the same object and cost.
class PLANEMUX_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() PLANEMUX_ACQUIRE() { mutex_.lock(); }
  bool try_lock() PLANEMUX_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() PLANEMUX_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// The exclusive side of a lock for one scope, or up to an early unlock (std::unique_lock and
// std::lock_guard, which the analysis cannot see through).
template <typename Lockable>
class PLANEMUX_SCOPED_CAPABILITY ExclusiveLock {
 public:
  explicit ExclusiveLock(Lockable& lockable) PLANEMUX_ACQUIRE(lockable) : lockable_(lockable) { lockable_.lock(); }
  ~ExclusiveLock() PLANEMUX_RELEASE() {
    if (held_) lockable_.unlock();
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  void unlock() PLANEMUX_RELEASE() {
    lockable_.unlock();
    held_ = false;
  }

 private:
  Lockable& lockable_;
  bool held_ = true;
};

// The shared side of a lock for one scope (std::shared_lock).
template <typename Lockable>
class PLANEMUX_SCOPED_CAPABILITY SharedLock {
 public:
  explicit SharedLock(Lockable& lockable) PLANEMUX_ACQUIRE_SHARED(lockable) : lockable_(lockable) {
    lockable_.lock_shared();
  }
  ~SharedLock() PLANEMUX_RELEASE() { lockable_.unlock_shared(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  Lockable& lockable_;
};

}  // namespace planemux
