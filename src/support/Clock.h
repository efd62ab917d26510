#pragma once

#include <cstdint>

namespace planemux {

// Wall-clock time in milliseconds since the epoch. Components take a Clock so that tests can
// drive time-outs with a manual clock instead of waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override;
};

// The clock of the running program.
const Clock& systemClock();

}  // namespace planemux
