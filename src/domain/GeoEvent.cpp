#include "domain/GeoEvent.h"

namespace planemux {

std::string GeoEvent::toString() const { return ""; }

// Only the place counts: the same position heard again later is a repeat.
bool GeoEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const GeoEvent&>(other);
  return that.latitude == latitude && that.longitude == longitude;
}

// The timestamp is the second the position held, not the second the event was made.
Json GeoEvent::toJson() const {
  Json json;
  json["type"] = "geo_event";
  json["timestamp"] = positionTime / 1000;
  json["latitude"] = latitude;
  json["longitude"] = longitude;
  json["altitude"] = altitude;
  json["heading"] = heading;
  json["speed"] = speed;
  json["vspeed"] = vspeed;
  return json;
}

}  // namespace planemux
