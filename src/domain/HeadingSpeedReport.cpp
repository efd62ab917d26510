/*
 * Tests heading and speed reports for repeats and writes their positive values as JSON.
 */
#include "domain/HeadingSpeedReport.h"

namespace planemux {

std::string HeadingSpeedReport::toString() const { return ""; }

bool HeadingSpeedReport::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  // Valid only because the kinds were found equal first.
  const auto& that = static_cast<const HeadingSpeedReport&>(other);
  // Exact match on all five values, including those toJson omits; a NaN makes a report unequal
  // even to itself.
  return that.magneticHeading == magneticHeading && that.machNumber == machNumber &&
         that.indicatedAirspeed == indicatedAirspeed && that.barometricAltitudeRate == barometricAltitudeRate &&
         that.inertialVerticalRate == inertialVerticalRate;
}

// Zero and negative values are left out of the event form (the Elasticsearch document writes them all).
Json HeadingSpeedReport::toJson() const {
  Json json;
  json["type"] = "heading_speed_report";
  json["timestamp"] = timestamp.load() / 1000;
  // A speed of 250 is written, while 0 or less adds no key.
  if (indicatedAirspeed >= 1) json["indicatedAirspeed"] = indicatedAirspeed;
  if (barometricAltitudeRate >= 1) json["barometricAltitudeRate"] = barometricAltitudeRate;
  if (inertialVerticalRate >= 1) json["inertialVerticalRate"] = inertialVerticalRate;
  // NaN also fails this test and is left out.
  if (magneticHeading > 0.0f) json["magneticHeading"] = floatJson(magneticHeading);
  if (machNumber > 0.0f) json["machNumber"] = floatJson(machNumber);
  return json;
}

}  // namespace planemux
