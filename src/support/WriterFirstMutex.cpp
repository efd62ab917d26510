/*
 * Wraps a pthread read-write lock that prefers writers behind the standard shared-mutex method
 * names, so that std::unique_lock and std::shared_lock can hold it.
 */
#include "support/WriterFirstMutex.h"

#include <cerrno>
#include <system_error>

namespace planemux {
namespace {

// pthread functions return the error code instead of setting errno, so the result itself goes into
// the exception.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

}  // namespace

WriterFirstMutex::WriterFirstMutex() {
  pthread_rwlockattr_t attributes;
  check(pthread_rwlockattr_init(&attributes), "pthread_rwlockattr_init");
  // A waiting writer holds back new readers, so a thread must not take the shared lock again while
  // holding it: it could deadlock.
  check(pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP),
        "pthread_rwlockattr_setkind_np");
  check(pthread_rwlock_init(&lock_, &attributes), "pthread_rwlock_init");
  pthread_rwlockattr_destroy(&attributes);
}

WriterFirstMutex::~WriterFirstMutex() { pthread_rwlock_destroy(&lock_); }

void WriterFirstMutex::lock() { check(pthread_rwlock_wrlock(&lock_), "pthread_rwlock_wrlock"); }

bool WriterFirstMutex::try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }

void WriterFirstMutex::unlock() { pthread_rwlock_unlock(&lock_); }

void WriterFirstMutex::lock_shared() { check(pthread_rwlock_rdlock(&lock_), "pthread_rwlock_rdlock"); }

bool WriterFirstMutex::try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }

void WriterFirstMutex::unlock_shared() { pthread_rwlock_unlock(&lock_); }

}  // namespace planemux
