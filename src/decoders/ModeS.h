#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace planemux {

class IAirplaneController;
class StatManager;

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
  IAirplaneController& controller_;
  StatManager& stats_;
};

}  // namespace planemux
