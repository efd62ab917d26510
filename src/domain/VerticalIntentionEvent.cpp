/*
 * Tests vertical intention reports for repeats and writes the values that are set as JSON.
 */
#include "domain/VerticalIntentionEvent.h"

namespace planemux {

std::string VerticalIntentionEvent::toString() const { return ""; }

bool VerticalIntentionEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const VerticalIntentionEvent&>(other);
  // All seven fields must match, even those toJson would leave out, and the pressure must match
  // exactly.
  return that.pressure == pressure && that.mcpAltitude == mcpAltitude &&
         that.fmsAltitude == fmsAltitude && that.targetAltitudeSource == targetAltitudeSource &&
         that.mcpVnav == mcpVnav && that.mcpAltHold == mcpAltHold && that.mcpApproach == mcpApproach;
}

// Unset values and false flags are left out of the event form.
Json VerticalIntentionEvent::toJson() const {
  Json json;
  json["type"] = "vertical_intention_event";
  json["timestamp"] = timestamp.load() / 1000;
  // An altitude of 35000 is written, while 0 adds no key.
  if (mcpAltitude >= 1) json["mcpAltitude"] = mcpAltitude;
  if (fmsAltitude >= 1) json["fmsAltitude"] = fmsAltitude;
  // Source 0 looks the same as a missing source to the reader.
  if (targetAltitudeSource >= 1) json["targetAltitudeSource"] = targetAltitudeSource;
  if (pressure > 0.0f) json["pressure"] = floatJson(pressure);
  // Written only as true, so absence means false.
  if (mcpVnav) json["mcpVnav"] = true;
  if (mcpAltHold) json["mcpAltHold"] = true;
  if (mcpApproach) json["mcpApproach"] = true;
  return json;
}

}  // namespace planemux
