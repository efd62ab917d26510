/*
 * Reads the system's wall clock, which may jump when adjusted, through one instance built on first
 * use.
 */
#include "support/Clock.h"

#include <chrono>

namespace planemux {

std::int64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace planemux
