#pragma once

// Lock annotations for Clang's thread-safety analysis (-Wthread-safety): which lock guards a
// member, which lock a function needs or takes, and the order two locks are taken in. They
// expand to nothing for other compilers, which build the same code unchecked.
#if defined(__clang__)
#define PLANEMUX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PLANEMUX_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define PLANEMUX_CAPABILITY(name) PLANEMUX_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock from construction to destruction.
#define PLANEMUX_SCOPED_CAPABILITY PLANEMUX_THREAD_ANNOTATION(scoped_lockable)
#define PLANEMUX_GUARDED_BY(lock) PLANEMUX_THREAD_ANNOTATION(guarded_by(lock))
#define PLANEMUX_PT_GUARDED_BY(lock) PLANEMUX_THREAD_ANNOTATION(pt_guarded_by(lock))
// Lock order: this lock is taken before (after) the named ones, never while they are held.
#define PLANEMUX_ACQUIRED_BEFORE(...) PLANEMUX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define PLANEMUX_ACQUIRED_AFTER(...) PLANEMUX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// The caller holds the lock (shared at least) when it calls.
#define PLANEMUX_REQUIRES(...) PLANEMUX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define PLANEMUX_REQUIRES_SHARED(...) PLANEMUX_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The caller must not hold the lock: the function takes it.
#define PLANEMUX_EXCLUDES(...) PLANEMUX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define PLANEMUX_ACQUIRE(...) PLANEMUX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define PLANEMUX_ACQUIRE_SHARED(...) PLANEMUX_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define PLANEMUX_TRY_ACQUIRE(...) PLANEMUX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define PLANEMUX_TRY_ACQUIRE_SHARED(...) PLANEMUX_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#define PLANEMUX_RELEASE(...) PLANEMUX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define PLANEMUX_RELEASE_SHARED(...) PLANEMUX_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// From here on the analysis takes the lock as held (shared); a debug build checks it.
#define PLANEMUX_ASSERT_SHARED_CAPABILITY(lock) PLANEMUX_THREAD_ANNOTATION(assert_shared_capability(lock))
