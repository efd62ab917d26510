/*
 * Carries the five values of one Comm-B track and turn report, fixed at construction.
 */
#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Comm-B BDS 5,0: track and turn report.
class TrackTurnReport final : public ADSBEvent {
 public:
  // Three floats, then two integers; a wrong order within either group still compiles.
  TrackTurnReport(std::int64_t timestampMs, float rollAngleValue, float trackAngleValue, float trackAngleRateValue, std::int32_t groundSpeedValue,
                  std::int32_t trueSpeedValue)
      : ADSBEvent(timestampMs),
        rollAngle(rollAngleValue),
        trackAngle(trackAngleValue),
        trackAngleRate(trackAngleRateValue),
        groundSpeed(groundSpeedValue),
        trueSpeed(trueSpeedValue) {}

  // isEqual casts on this tag, so it must stay unique to the class.
  EventKind kind() const override { return EventKind::TrackTurnReport; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  // Negative for a left roll, which toJson omits.
  const float rollAngle;       // degrees
  const float trackAngle;      // degrees
  const float trackAngleRate;  // degrees per second
  const std::int32_t groundSpeed;  // knots
  const std::int32_t trueSpeed;    // knots, true airspeed
};

}  // namespace planemux
