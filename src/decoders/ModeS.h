#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/StatManager.h"

namespace planemux {

class IAirplaneController;

// Receives each Mode S message a feed scan cuts out (7 or 14 values 0..255) and its downlink
// format. The span is the callee's to change (ModeS repairs bits in place) and dies with the call.
using ModeSFrameSink = std::function<void(std::span<std::int32_t> frame, std::int32_t df)>;

// Turns one Mode S downlink frame (7 or 14 values, each normally 0..255; the demodulator marks
// undecided bits with values up to 510) into statistics, an aircraft lookup and events.
// Keeps no state between calls: one instance may be called from several threads at once.
class ModeS {
 public:
  explicit ModeS(IAirplaneController& controller);
  ModeS(IAirplaneController& controller, StatManager& stats);

  // May repair one bit of `frame` in place. Always answers false.
  bool Process(std::span<std::int32_t> frame, std::int32_t df, std::string_view prefix,
               const std::optional<std::string>& color);

  static std::uint32_t CalculateCRC(std::span<const std::int32_t> frame);
  static std::uint32_t CalculateICAO(std::span<std::int32_t> frame);
  static bool FixSingleBitError(std::span<std::int32_t> frame);

 private:
  // Resolved once, so that counting a frame takes no lock and no look-up.
  struct Counters {
    explicit Counters(StatManager& stats);
    StatManager::Counter total, totalError, totalFixed, totalOk;
    std::array<std::array<StatManager::Counter, 6>, 2> commB;  // DF 20, DF 21 by register 1,0 to 6,0
  };

  IAirplaneController& controller_;
  const Counters counters_;
};

}  // namespace planemux
