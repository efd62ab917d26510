#include "inputs/ChunkQueue.h"

#include <bit>
#include <thread>

namespace planemux {

// A capacity of 5 gives 8 cells and mask 7. With a single cell, "filled" and "free again" would
// have the same sequence, hence at least 2.
ChunkQueue::ChunkQueue(std::size_t capacity)
    : mask_(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1), cells_(new Cell[mask_ + 1]) {
  for (std::size_t k = 0; k <= mask_; ++k) cells_[k].sequence.store(k, std::memory_order_relaxed);
}

bool ChunkQueue::tryPush(SampleChunk* chunk) {
  std::size_t position = pushPosition_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
    const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
    if (lead == 0) {
      if (pushPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lead < 0) {
      // The cell is a lap behind: either the ring is full, or a pop has claimed the cell and not
      // yet given it up, which it is about to do. Only the first is a refusal.
      const auto held = static_cast<std::ptrdiff_t>(position - popPosition_.load(std::memory_order_acquire));
      if (held > static_cast<std::ptrdiff_t>(mask_)) return false;
      std::this_thread::yield();
      position = pushPosition_.load(std::memory_order_relaxed);
    } else {
      position = pushPosition_.load(std::memory_order_relaxed);
    }
  }
  cell->chunk = chunk;
  cell->sequence.store(position + 1, std::memory_order_release);
  return true;
}

SampleChunk* ChunkQueue::tryPop() {
  std::size_t position = popPosition_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[position & mask_];
    const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
    const auto lead = static_cast<std::ptrdiff_t>(sequence - (position + 1));
    if (lead == 0) {
      if (popPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (lead < 0) {
      // Not yet filled: either the ring is empty, or a push has claimed the cell and is about to
      // fill it. Only the first answers none.
      const auto claimed = static_cast<std::ptrdiff_t>(pushPosition_.load(std::memory_order_acquire) - position);
      if (claimed <= 0) return nullptr;
      std::this_thread::yield();
      position = popPosition_.load(std::memory_order_relaxed);
    } else {
      position = popPosition_.load(std::memory_order_relaxed);
    }
  }
  SampleChunk* chunk = cell->chunk;
  cell->sequence.store(position + mask_ + 1, std::memory_order_release);
  return chunk;
}

}  // namespace planemux
