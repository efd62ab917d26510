/*
 * Measures silence as the clock time since the last reset and restarts the count when it reports
 * one, so later passes do not repeat the message.
 */
#include "inputs/SilenceWatch.h"

#include <fmt/format.h>

#include "support/Console.h"

namespace planemux {

bool SilenceWatch::expired() {
  if (clock_.nowMs() - lastDataTime_ <= SILENCE_MS) return false;
  Console::line("No data for 60 seconds, reconnecting...");
  reset();
  return true;
}

void SilenceWatch::printFailedAttempt(std::string_view reason, int retrySeconds) {
  Console::line(fmt::format("Can't connect: {}, reconnecting in {} seconds...", reason, retrySeconds));
}

}  // namespace planemux
