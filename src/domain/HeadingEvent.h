/*
 * Carries one heading and a validity flag, both fixed at construction.
 */
#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Track or heading.
class HeadingEvent final : public ADSBEvent {
 public:
  HeadingEvent(std::int64_t timestampMs, bool headingValidValue, double headingValue)
      : ADSBEvent(timestampMs), headingValid(headingValidValue), heading(headingValue) {}

  EventKind kind() const override { return EventKind::Heading; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  // Neither isEqual nor toJson reads this, so users of heading must test it themselves.
  const bool headingValid;
  const double heading;  // degrees
};

}  // namespace planemux
