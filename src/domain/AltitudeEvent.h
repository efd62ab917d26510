#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// A barometric altitude; a metric Mode S altitude is not decoded and arrives as 0 m.
class AltitudeEvent final : public ADSBEvent {
 public:
  enum class UNITS { UNIT_FEET, UNIT_METERS };

  AltitudeEvent(std::int64_t timestampMs, std::int32_t altitudeValue, UNITS unitValue)
      : ADSBEvent(timestampMs), altitude(altitudeValue), unit(unitValue) {}

  EventKind kind() const override { return EventKind::Altitude; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const std::int32_t altitude;
  const UNITS unit;
};

}  // namespace planemux
