/*
 * Compares heading events and writes them as JSON.
 */
#include "domain/HeadingEvent.h"

namespace planemux {

std::string HeadingEvent::toString() const { return ""; }

bool HeadingEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const HeadingEvent&>(other);
  // headingValid is not compared: 90 flagged valid equals 90 flagged not valid.
  return that.heading == heading;
}

Json HeadingEvent::toJson() const {
  Json json;
  json["type"] = "heading_event";
  json["timestamp"] = timestamp.load() / 1000;
  json["heading"] = heading;
  return json;
}

}  // namespace planemux
