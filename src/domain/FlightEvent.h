/*
 * Holds one callsign with a millisecond timestamp, its text fixed once built.
 */
#pragma once

#include <string>

#include "domain/ADSBEvent.h"

namespace planemux {

// A callsign.
class FlightEvent final : public ADSBEvent {
 public:
  // Taken by value and moved, so a temporary string is not copied.
  FlightEvent(std::int64_t timestampMs, std::string numberValue)
      : ADSBEvent(timestampMs), number(std::move(numberValue)) {}

  EventKind kind() const override { return EventKind::Flight; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const std::string number;  // callsign
};

}  // namespace planemux
