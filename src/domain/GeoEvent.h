#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// A resolved position, from a CPR pair or from a feed that sends decoded positions.
class GeoEvent final : public ADSBEvent {
 public:
  GeoEvent(std::int64_t timestampMs, std::int32_t altitudeValue, double latitudeValue, double longitudeValue,
           std::int64_t positionTimeValue, std::int32_t headingValue, std::int32_t speedValue, std::int32_t vspeedValue)
      : ADSBEvent(timestampMs),
        altitude(altitudeValue),
        latitude(latitudeValue),
        longitude(longitudeValue),
        positionTime(positionTimeValue),
        heading(headingValue),
        speed(speedValue),
        vspeed(vspeedValue) {}

  EventKind kind() const override { return EventKind::Geo; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const std::int32_t altitude;  // feet
  const double latitude;        // degrees
  const double longitude;       // degrees
  const std::int64_t positionTime;  // ms since the epoch: when the position held
  const std::int32_t heading;   // degrees
  const std::int32_t speed;     // knots
  const std::int32_t vspeed;    // feet per minute
};

}  // namespace planemux
