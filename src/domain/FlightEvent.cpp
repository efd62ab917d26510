/*
 * Gives a callsign event its text form, repeat test and JSON form.
 */
#include "domain/FlightEvent.h"

#include <fmt/format.h>

namespace planemux {

std::string FlightEvent::toString() const { return fmt::format("Flight#: {}", number); }

bool FlightEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  // The kind check above is what makes this cast valid.
  const auto& that = static_cast<const FlightEvent&>(other);
  return that.number == number;
}

Json FlightEvent::toJson() const {
  Json json;
  json["type"] = "flight_event";
  // Whole seconds; the milliseconds are dropped.
  json["timestamp"] = timestamp.load() / 1000;
  json["number"] = number;
  return json;
}

}  // namespace planemux
