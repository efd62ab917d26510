/*
 * Numbers threads from one atomic counter; relaxed order still gives unique numbers.
 */
#include "support/ThreadSlot.h"

#include <atomic>

namespace planemux {

std::size_t assignThreadSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace planemux
