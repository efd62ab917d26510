#pragma once

#include <cstdint>
#include <string_view>

#include "support/Clock.h"

namespace planemux {

// The network feeds' silence rule: a connection that has delivered nothing for 60 s is
// replaced, and so is a missing one. Used by the reader thread only.
class SilenceWatch {
 public:
  static constexpr std::int64_t SILENCE_MS = 60000;

  explicit SilenceWatch(const Clock& clock) : clock_(clock) {}

  // Data arrived, or a new attempt begins: the 60 s start again.
  void reset() { lastDataTime_ = clock_.nowMs(); }
  // True after more than 60 s without data: prints "No data for 60 seconds, reconnecting..."
  // and starts the next 60 s.
  bool expired();

  // The line of a failed attempt: "Can't connect: <reason>, reconnecting in <seconds> seconds...".
  static void printFailedAttempt(std::string_view reason, int retrySeconds);

 private:
  const Clock& clock_;
  std::int64_t lastDataTime_ = 0;
};

}  // namespace planemux
