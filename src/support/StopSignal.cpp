/*
 * A latched flag: once raised, every wait returns at once until reset.
 */
#include "support/StopSignal.h"

namespace planemux {

void StopSignal::raise() {
  {
    // Set under the mutex, so no waiter misses it between its check and its sleep.
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  changed_.notify_all();
}

void StopSignal::reset() {
  std::lock_guard lock(mutex_);
  raised_ = false;
}

bool StopSignal::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

bool StopSignal::waitFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [this] { return raised_; });
}

}  // namespace planemux
