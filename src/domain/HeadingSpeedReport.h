/*
 * Carries the five values of one Comm-B heading and speed report, fixed at construction.
 */
#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Comm-B BDS 6,0: heading and speed report.
class HeadingSpeedReport final : public ADSBEvent {
 public:
  // The two floats precede the three integers; the integers share one type, so a wrong order still
  // compiles.
  HeadingSpeedReport(std::int64_t timestampMs, float magneticHeadingValue, float machNumberValue, std::int32_t indicatedAirspeedValue,
                     std::int32_t barometricAltitudeRateValue, std::int32_t inertialVerticalRateValue)
      : ADSBEvent(timestampMs),
        magneticHeading(magneticHeadingValue),
        machNumber(machNumberValue),
        indicatedAirspeed(indicatedAirspeedValue),
        barometricAltitudeRate(barometricAltitudeRateValue),
        inertialVerticalRate(inertialVerticalRateValue) {}

  // isEqual casts on the strength of this tag, so no other class may return it.
  EventKind kind() const override { return EventKind::HeadingSpeedReport; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const float magneticHeading;  // degrees
  const float machNumber;
  const std::int32_t indicatedAirspeed;       // knots
  // Negative in a descent, which toJson leaves out.
  const std::int32_t barometricAltitudeRate;  // ft/min
  const std::int32_t inertialVerticalRate;    // ft/min
};

}  // namespace planemux
