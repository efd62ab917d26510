#pragma once

// Counts every allocation of the program through its own operator new: the bytes held now and the
// most held since the peak was last set. Included by one source of each benchmark program, the one
// that defines the operators.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counted_heap {

inline std::atomic<std::size_t> inUse{0};
inline std::atomic<std::size_t> peak{0};

inline void countAllocation(std::size_t size) {
  const std::size_t now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t most = peak.load(std::memory_order_relaxed);
  while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
  }
}

}  // namespace counted_heap

// Every allocation of the program, with its size kept in front of it so a release can count it.
// g++ cannot see that the block handed to free is the one malloc gave.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size + alignof(std::max_align_t));
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  counted_heap::countAllocation(size);
  return static_cast<char*>(block) + alignof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - alignof(std::max_align_t);
  counted_heap::inUse.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
