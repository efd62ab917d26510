/*
 * Carries the selected altitudes, pressure setting and mode flags of one Comm-B report, fixed at
 * construction.
 */
#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Comm-B BDS 4,0: selected vertical intention.
class VerticalIntentionEvent final : public ADSBEvent {
 public:
  // The three integers and the three flags are each of one type, so arguments swapped within a
  // group compile and end up in the wrong field.
  VerticalIntentionEvent(std::int64_t timestampMs, float pressureValue, std::int32_t mcpAltitudeValue, std::int32_t fmsAltitudeValue,
                         std::int32_t targetAltitudeSourceValue, bool mcpVnavValue, bool mcpAltHoldValue,
                         bool mcpApproachValue)
      : ADSBEvent(timestampMs),
        pressure(pressureValue),
        mcpAltitude(mcpAltitudeValue),
        fmsAltitude(fmsAltitudeValue),
        targetAltitudeSource(targetAltitudeSourceValue),
        mcpVnav(mcpVnavValue),
        mcpAltHold(mcpAltHoldValue),
        mcpApproach(mcpApproachValue) {}

  // isEqual casts on this tag, so no other class may return it.
  EventKind kind() const override { return EventKind::VerticalIntention; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  // Zero or less is treated as unset by toJson.
  const float pressure;  // millibars: barometric pressure setting
  const std::int32_t mcpAltitude;  // feet
  const std::int32_t fmsAltitude;  // feet
  const std::int32_t targetAltitudeSource;  // 0 to 3
  const bool mcpVnav;
  const bool mcpAltHold;
  const bool mcpApproach;
};

}  // namespace planemux
