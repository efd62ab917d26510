#pragma once

#include <cstddef>

namespace planemux {

std::size_t assignThreadSlot();

// A small number of the calling thread, handed out in turn at its first call and kept for the
// thread's life (0, 1, 2, ... across all threads of the process). Structures shard per-thread
// state by it modulo their shard count, so that threads mostly write their own cache lines.
inline std::size_t threadSlot() {
  thread_local const std::size_t slot = assignThreadSlot();
  return slot;
}

}  // namespace planemux
