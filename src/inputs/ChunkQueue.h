#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace planemux {

struct SampleChunk;

// A bounded first-in first-out ring of chunk pointers; the rtl_tcp chunk pool keeps its free
// chunks in one and its chunks for the processing threads in another.
//
// Threads: any number of threads may push and pop at once; neither call takes a lock (a ring of
// cells with sequence numbers, after D. Vyukov's bounded MPMC queue). A full ring refuses the
// push and an empty ring answers nullptr, and only then: a push onto a cell another thread is
// still popping, or a pop of a cell another thread is still filling, waits out those few
// instructions rather than report the ring full or empty. Push releases and pop acquires, so
// what the pusher wrote into a chunk is seen by the thread that pops it.
class ChunkQueue {
 public:
  // Holds at most `capacity` chunks, rounded up to a power of two (at least 2).
  explicit ChunkQueue(std::size_t capacity);
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  std::size_t capacity() const { return mask_ + 1; }
  // False when the ring is full.
  bool tryPush(SampleChunk* chunk);
  SampleChunk* tryPop();

 private:
  struct Cell {
    // pos: free for the push at pos; pos + 1: holds the chunk of the push at pos.
    std::atomic<std::size_t> sequence;
    SampleChunk* chunk = nullptr;  // owned by whoever claimed the cell through its sequence
  };

  std::size_t mask_;
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::size_t> pushPosition_{0};
  alignas(64) std::atomic<std::size_t> popPosition_{0};
};

}  // namespace planemux
