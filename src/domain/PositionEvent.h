#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// One raw airborne CPR frame; never stored itself, only paired into a GeoEvent.
class PositionEvent final : public ADSBEvent {
 public:
  PositionEvent(std::int64_t timestampMs, bool evenValue, std::int64_t latCprValue, std::int64_t lonCprValue)
      : ADSBEvent(timestampMs), even(evenValue), latCpr(latCprValue), lonCpr(lonCprValue) {}

  EventKind kind() const override { return EventKind::Position; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const bool even;            // CPR format bit F is 0
  const std::int64_t latCpr;  // raw 17-bit CPR latitude
  const std::int64_t lonCpr;  // raw 17-bit CPR longitude
};

}  // namespace planemux
