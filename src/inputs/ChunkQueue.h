#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace planemux {

// The bounded first-in first-out queue of sample chunks between the rtl_tcp reader and its
// processing threads.
//
// Threads: any number of threads may push and pop at once; neither call ever blocks or waits
// (a ring of cells with sequence numbers, after D. Vyukov's bounded MPMC queue). A full queue
// refuses the push and leaves the chunk with the caller; an empty queue answers nothing.
// An idle consumer sleeps in waitForChunk until a push or wakeAll, instead of polling.
class ChunkQueue {
 public:
  using Chunk = std::vector<std::uint8_t>;

  // Holds at most `capacity` chunks, rounded up to a power of two (at least 2).
  explicit ChunkQueue(std::size_t capacity);
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  std::size_t capacity() const { return mask_ + 1; }
  // False when the queue is full; the chunk is then not moved from.
  bool tryPush(Chunk& chunk);
  std::optional<Chunk> tryPop();
  // The next chunk, waiting for one; none once `stop` is seen raised (wakeAll makes it look).
  std::optional<Chunk> waitForChunk(const std::atomic<bool>& stop);
  // Wakes every waiting consumer, so that it looks at its stop flag.
  void wakeAll();

 private:
  struct Cell {
    // pos: free for the push at pos; pos + 1: holds the chunk of the push at pos.
    std::atomic<std::size_t> sequence;
    Chunk chunk;  // owned by whoever claimed the cell through its sequence
  };

  std::size_t mask_;
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::size_t> pushPosition_{0};
  alignas(64) std::atomic<std::size_t> popPosition_{0};
  // Counts pushes and wake-ups; consumers sleep on it (a futex: no system call while nobody waits).
  alignas(64) std::atomic<std::uint32_t> wakeups_{0};
};

}  // namespace planemux
