/*
 * Carries one ground speed and a vertical rate that may be missing, both fixed at construction.
 */
#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Ground speed and vertical rate.
class SpeedEvent final : public ADSBEvent {
 public:
  SpeedEvent(std::int64_t timestampMs, bool verticalValidValue, double verticalValue, double horizontalValue)
      : ADSBEvent(timestampMs), verticalValid(verticalValidValue), vertical(verticalValue), horizontal(horizontalValue) {}

  EventKind kind() const override { return EventKind::Speed; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  // Covers vertical only: when false, toJson omits that key but still writes horizontal.
  const bool verticalValid;
  const double vertical;    // ft/min
  const double horizontal;  // knots
};

}  // namespace planemux
