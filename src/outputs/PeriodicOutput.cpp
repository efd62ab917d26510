/*
 * Drives an output that does its work in passes on one worker thread. Start calls configure and
 * only then launches workerLoop, which runs beginWork once and then tick repeatedly; tick calls
 * runPass when the interval has elapsed. Shutdown uses three flags: stopped_ ends the loop,
 * abandon_ is the cancel flag carried by each post, and finished_ tells Stop that the worker is
 * done.
 */
#include "outputs/PeriodicOutput.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "support/Clock.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

// Seconds to milliseconds, held at the ends of the range instead of overflowing.
std::int64_t secondsToMs(std::int64_t seconds) {
  constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 1000;
  // Beyond 9223372036854775 seconds the product would overflow, which is undefined for signed
  // integers.
  if (seconds > LIMIT) return std::numeric_limits<std::int64_t>::max();
  if (seconds < -LIMIT) return std::numeric_limits<std::int64_t>::min();
  return seconds * 1000;
}

std::int64_t fallbackMs(const Setting& interval) { return secondsToMs(parseDecimalLong(interval.fallback)); }

}  // namespace

PeriodicOutput::PeriodicOutput(std::string typeWord, std::string stopLine, const Setting& interval,
                               IAirplaneController& controller, HttpClient& http, Timing timing)
    : controller_(controller),
      clock_(controller.clock()),
      stopLine_(std::move(stopLine)),
      timing_(timing),
      http_(http),
      intervalMs_(fallbackMs(interval)) {
  type = std::move(typeWord);
  connection_.cancel = &abandon_;
}

PeriodicOutput::~PeriodicOutput() { endWorker(); }

// Joins without a time limit, including a worker that Stop gave up waiting for. Derived
// destructors must call it first, since the worker calls their overrides; the base destructor then
// finds nothing to join.
void PeriodicOutput::endWorker() {
  if (!worker_.joinable()) return;
  stopped_.raise();
  abandon_.store(true, std::memory_order_release);
  worker_.join();
}

bool PeriodicOutput::Start() {
  if (worker_.joinable()) return true;
  if (!configure()) return false;
  worker_ = std::thread([this] { workerLoop(); });
  return true;
}

bool PeriodicOutput::Stop() {
  if (!worker_.joinable() || stopped_.raised()) return true;
  stopped_.raise();
  // Raised before the wait, so that a post in progress need not use up stopWait. If the worker is
  // still busy afterwards it stays joinable for endWorker.
  abandon_.store(true, std::memory_order_release);
  if (finished_.waitFor(timing_.stopWait)) worker_.join();
  return true;
}

void PeriodicOutput::workerLoop() {
  bool begun = false;
  try {
    begun = beginWork();
  } catch (...) {
    reportCurrentError();
  }
  while (begun) {
    if (stopped_.raised()) {
      Console::line(stopLine_);
      break;
    }
    tick();
    // Waits on the stop flag instead of sleeping, so a stop cuts the pause short.
    stopped_.waitFor(timing_.tick);
  }
  // Reached also when beginWork failed or threw; otherwise Stop would wait its full time for a
  // worker that has already ended.
  finished_.raise();
}

void PeriodicOutput::tick() {
  const std::int64_t now = clock_.nowMs();
  if (lastPass_) {
    // Subtracting in unsigned arithmetic keeps a clock far from the previous pass from overflowing.
    const auto elapsed =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(*lastPass_));
    // Strictly more than the interval: at 45000 ms, an elapsed 45000 still waits and 45001 runs.
    // The first tick has no previous pass and runs at once.
    if (!(intervalMs_ < elapsed)) return;
  }
  try {
    runPass(now);
  } catch (...) {
    reportCurrentError();
  }
  // Set after a failed pass too, so an error is retried only after a full interval, counted from
  // the start of the pass.
  lastPass_ = now;
}

void PeriodicOutput::readInterval() {
  // INTERVAL is this class's own setting even if a derived class declares another, so a bad value
  // gets this fallback, while a missing entry keeps the constructor's.
  const std::optional<std::string> interval = params.text(INTERVAL);
  if (!interval) return;
  try {
    intervalMs_ = secondsToMs(parseDecimalLong(*interval));
  } catch (const NumberFormatError&) {
    Console::line("Interval value for rest output is not correct, using 30 seconds instead");
    intervalMs_ = fallbackMs(INTERVAL);
  }
}

std::int8_t PeriodicOutput::readMode() const {
  const std::string mode = params.textOr(MODE);
  const std::int32_t value = parseDecimalInt(mode);
  // Checked before narrowing, as the cast would turn 200 into -56. The exception is left to the
  // caller, like the one for text that is no number.
  if (value < std::numeric_limits<std::int8_t>::min() || value > std::numeric_limits<std::int8_t>::max()) {
    throw NumberFormatError(fmt::format("Value out of range. Value:\"{}\" Radix:10", mode));
  }
  return static_cast<std::int8_t>(value);
}

std::optional<std::string> PeriodicOutput::post(const std::string& url, const std::string& body,
                                                const std::optional<HttpHeaders>& headers,
                                                const std::optional<std::string>& user,
                                                const std::optional<std::string>& password) {
  return controller_.executePost(http_, displayName(), headers, user, password, url, body, connection_);
}

// Belongs in configure, before the worker starts, because post reads connection_ without a lock.
// The cancel pointer set by the constructor stays.
void PeriodicOutput::setConnectionTrust(std::string certificatesPem, std::string pinnedPublicKey) {
  connection_.trustedCertificatesPem = std::move(certificatesPem);
  connection_.pinnedPublicKey = std::move(pinnedPublicKey);
}

}  // namespace planemux
