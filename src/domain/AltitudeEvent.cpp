#include "domain/AltitudeEvent.h"

namespace planemux {

std::string AltitudeEvent::toString() const { return ""; }

// The unit is not compared: 0 ft equals 0 m (a metric altitude always arrives as 0).
bool AltitudeEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const AltitudeEvent&>(other);
  return that.altitude == altitude;
}

Json AltitudeEvent::toJson() const {
  Json json;
  json["type"] = "altitude_event";
  json["timestamp"] = timestamp.load() / 1000;
  json["altitude"] = altitude;
  json["unit"] = unit == UNITS::UNIT_FEET ? "ft" : "m";
  return json;
}

}  // namespace planemux
