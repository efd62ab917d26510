/*
 * Passes chunks between threads through a ring of cells without locks. A push or pop claims a
 * position by advancing its counter, moves the chunk, then stores the cell's sequence to hand the
 * cell to the other side. Consumers with nothing to do sleep on a separate count that pushes and
 * wakeAll raise.
 */
#include "inputs/ChunkQueue.h"

#include <bit>

namespace planemux {

// A capacity of 5 gives 8 cells and mask 7. With a single cell, "filled" and "free again" would
// have the same sequence, hence at least 2.
ChunkQueue::ChunkQueue(std::size_t capacity)
    : mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1), cells_(new Cell[mask_ + 1]) {
  for (std::size_t k = 0; k <= mask_; ++k) cells_[k].sequence.store(k, std::memory_order_relaxed);
}

bool ChunkQueue::tryPush(Chunk& chunk) {
  std::size_t position = pushPosition_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
    // The signed difference stays right when the counters wrap. With 8 cells, the push at 8 finds
    // sequence 1 in cell 0 while the chunk of push 0 is there (lead -7, full); its pop stores 0 +
    // 7 + 1 = 8, and the lead is 0.
    const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
    if (lead == 0) {
      if (pushPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lead < 0) {
      return false;  // the cell still holds the chunk of one lap ago: full
    } else {
      position = pushPosition_.load(std::memory_order_relaxed);
    }
  }
  cell->chunk = std::move(chunk);
  // Released only after the move, so a consumer that acquires this value sees the complete chunk.
  cell->sequence.store(position + 1, std::memory_order_release);
  wakeups_.fetch_add(1, std::memory_order_release);
  wakeups_.notify_one();
  return true;
}

std::optional<ChunkQueue::Chunk> ChunkQueue::tryPop() {
  std::size_t position = popPosition_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
    const auto lead = static_cast<std::ptrdiff_t>(sequence - (position + 1));
    if (lead == 0) {
      if (popPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lead < 0) {
      return std::nullopt;  // not yet filled: empty
    } else {
      position = popPosition_.load(std::memory_order_relaxed);
    }
  }
  Chunk chunk = std::move(cell->chunk);
  cell->chunk = Chunk();
  cell->sequence.store(position + mask_ + 1, std::memory_order_release);
  return chunk;
}

std::optional<ChunkQueue::Chunk> ChunkQueue::waitForChunk(const std::atomic<bool>& stop) {
  for (;;) {
    // Taken before looking, so a push or wake-up after the look ends the wait at once.
    const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
    if (stop.load()) return std::nullopt;
    if (auto chunk = tryPop()) return chunk;
    wakeups_.wait(seen, std::memory_order_acquire);
  }
}

void ChunkQueue::wakeAll() {
  // A sleeper returns only when the count differs from the one it saw. Raise the stop flag before
  // calling, or a woken consumer may find it unset and sleep again.
  wakeups_.fetch_add(1, std::memory_order_release);
  wakeups_.notify_all();
}

}  // namespace planemux
