/*
 * Tests speed events for repeats and writes them as JSON.
 */
#include "domain/SpeedEvent.h"

namespace planemux {

std::string SpeedEvent::toString() const { return ""; }

bool SpeedEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const SpeedEvent&>(other);
  // The vertical rate is compared even when both events mark it as not valid.
  return that.vertical == vertical && that.verticalValid == verticalValid &&
         that.horizontal == horizontal;
}

Json SpeedEvent::toJson() const {
  Json json;
  json["type"] = "speed_event";
  json["timestamp"] = timestamp.load() / 1000;
  json["horizontal"] = horizontal;
  // No key means no valid rate; 0 is a real reading.
  if (verticalValid) json["vertical"] = vertical;
  return json;
}

}  // namespace planemux
