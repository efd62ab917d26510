/*
 * Writes raw CPR frames as JSON and treats no two as equal.
 */
#include "domain/PositionEvent.h"

namespace planemux {

std::string PositionEvent::toString() const { return ""; }

// Raw CPR frames are paired, never de-duplicated.
bool PositionEvent::isEqual(const ADSBEvent&) const { return false; }

Json PositionEvent::toJson() const {
  Json json;
  json["type"] = "position_event";
  json["timestamp"] = timestamp.load() / 1000;
  // A raw 17-bit count, not degrees; a double holds it exactly.
  json["latitude"] = static_cast<double>(latCpr);
  json["longitude"] = static_cast<double>(lonCpr);
  return json;
}

}  // namespace planemux
