/*
 * Wraps a pthread read-write lock set to favour writers, with the member names that the standard
 * lock guards call. Failures of the blocking calls become std::system_error, while the try calls
 * only answer false.
 */
#include "platform/WriterFirstMutex.h"

#include <pthread.h>

#include <cerrno>
#include <system_error>

namespace planemux {
namespace {

// Pthread functions return the error number and do not set errno.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

}  // namespace

struct WriterFirstMutex::Native {
  pthread_rwlock_t lock;
};

WriterFirstMutex::WriterFirstMutex() : native_(std::make_unique<Native>()) {
  pthread_rwlockattr_t attributes;
  check(pthread_rwlockattr_init(&attributes), "pthread_rwlockattr_init");
  // The non-recursive kind is needed: glibc treats plain PREFER_WRITER like reader preference. The
  // price is that a thread taking the shared side twice deadlocks if a writer queues in between.
  check(pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP),
        "pthread_rwlockattr_setkind_np");
  check(pthread_rwlock_init(&native_->lock, &attributes), "pthread_rwlock_init");
  pthread_rwlockattr_destroy(&attributes);
}

// Nobody may hold or wait for the lock at this point.
WriterFirstMutex::~WriterFirstMutex() { pthread_rwlock_destroy(&native_->lock); }

void WriterFirstMutex::lock() { check(pthread_rwlock_wrlock(&native_->lock), "pthread_rwlock_wrlock"); }

bool WriterFirstMutex::try_lock() { return pthread_rwlock_trywrlock(&native_->lock) == 0; }

void WriterFirstMutex::unlock() { pthread_rwlock_unlock(&native_->lock); }

void WriterFirstMutex::lock_shared() { check(pthread_rwlock_rdlock(&native_->lock), "pthread_rwlock_rdlock"); }

bool WriterFirstMutex::try_lock_shared() { return pthread_rwlock_tryrdlock(&native_->lock) == 0; }

void WriterFirstMutex::unlock_shared() { pthread_rwlock_unlock(&native_->lock); }

}  // namespace planemux
