#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "inputs/ChunkQueue.h"

namespace planemux {

// One buffer of rtl_tcp samples, read into by the reader and demodulated by a processing thread.
struct SampleChunk {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t length = 0;  // of the samples handed to the processing threads
};

// The chunks of one start of the rtl_tcp input, reused rather than allocated and freed per
// read: the reader takes a free chunk, reads into it and publishes it; a processing thread waits
// for a published chunk, demodulates it and releases it back to the free ones. Chunks are made
// on demand, up to `maxChunks`; when all of them are in use, acquire answers none.
//
// Threads: one reader calls acquire and publish; any number of threads call waitForChunk,
// tryTake, release, leave and wakeAll. Every chunk is in exactly one hand at a time: the
// reader's, a queue's or one processing thread's. A waiting thread sleeps (no spinning) until a
// publish, which wakes one waiter, or wakeAll. A publish wakes nobody while the threads that hold
// a chunk are at least as many as the chunks waiting: each of them looks for the next chunk
// before it sleeps, so no thread is woken for a chunk another awake thread will take. The
// waiter woken is the one that went to sleep last: on a slow stream one thread does the work
// while its caches are warm, and the others stay asleep. Only sleeping and waking take
// waitMutex_; a publish while nobody sleeps takes no lock.
// Lock order: waitMutex_ is taken alone.
class ChunkPool {
 public:
  ChunkPool(std::size_t chunkBytes, std::size_t maxChunks);
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  std::size_t chunkBytes() const { return chunkBytes_; }
  // How many chunks have been made so far; the reader's.
  std::size_t made() const { return chunks_.size(); }

  // A free chunk, a new one while fewer than `maxChunks` exist, or nullptr.
  SampleChunk* acquire();
  // Hands `chunk` with its length set to the processing threads, in order.
  void publish(SampleChunk* chunk);

  // The oldest published chunk, waiting for one; nullptr once `stop` is seen raised (wakeAll
  // makes every waiter look).
  SampleChunk* waitForChunk(const std::atomic<bool>& stop);
  // The oldest published chunk, or nullptr at once.
  SampleChunk* tryTake();
  // Gives back a chunk taken by waitForChunk or tryTake.
  void release(SampleChunk* chunk);
  // A thread that took chunks will take no more: a sleeper takes over the chunks it would have.
  void leave();
  void wakeAll();

 private:
  // Pops a published chunk and counts it held.
  SampleChunk* take();
  // Wakes the sleeper that fell asleep last when a waiting chunk has no holder to take it.
  void wakeOneIfUnclaimed();

  std::size_t chunkBytes_;
  std::size_t maxChunks_;
  std::vector<std::unique_ptr<SampleChunk>> chunks_;  // every chunk made; the reader's
  ChunkQueue free_;
  ChunkQueue published_;
  // A waiting thread's wake-up; kept by the pool, so that a publish may notify it after leaving
  // the lock (the woken thread then finds the lock free) even if the thread has moved on.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;  // guarded by waitMutex_
  };

  std::mutex waitMutex_;
  std::vector<std::unique_ptr<Sleeper>> allSleepers_;  // guarded by waitMutex_
  std::vector<Sleeper*> spareSleepers_;                // not in use; guarded by waitMutex_
  std::vector<Sleeper*> sleepers_;  // asleep, the last to fall asleep at the back; guarded by waitMutex_
  // The size of sleepers_, written under waitMutex_: a publish that sees none skips the lock.
  std::atomic<std::size_t> asleep_{0};
  std::atomic<std::size_t> waiting_{0};  // published and not yet taken
  std::atomic<std::size_t> held_{0};     // taken and not yet released
};

}  // namespace planemux
