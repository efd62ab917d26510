#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace planemux {

// A stop flag that a sleeping thread can wait on, so Stop does not wait out a long pause.
class StopSignal {
 public:
  void raise();
  void reset();
  bool raised() const;
  // Sleeps up to the duration; answers true when the signal was raised (before or during the wait).
  bool waitFor(std::chrono::milliseconds duration);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;  // guarded by mutex_
};

}  // namespace planemux
