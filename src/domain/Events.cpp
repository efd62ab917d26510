/*
 * Gives each aircraft event its text form, its test for a repeat and its JSON form. Except for raw
 * position frames, equality first narrows the other event with sameKind, where null means not
 * equal, and then compares payload fields. These bodies compare no timestamp, so a reading that
 * comes again later can still match. The JSON forms add the payload to a head object, and the
 * Comm-B reports leave out values that are not positive.
 */
#include "domain/Events.h"

#include <fmt/format.h>

namespace planemux {

// Only the callsign and squawk events yield text; the other kinds return an empty string, so a
// caller must be ready for one.
std::string AltitudeEvent::toString() const { return ""; }

// The unit is not compared: 0 ft equals 0 m (a metric altitude always arrives as 0).
bool AltitudeEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<AltitudeEvent>(other);
  if (that == nullptr) return false;
  return that->altitude == altitude;
}

Json AltitudeEvent::toJson() const {
  Json json = jsonHead("altitude_event");
  json["altitude"] = altitude;
  // Every unit other than feet is written as "m", so a unit added to the enum would need its own
  // case here.
  json["unit"] = unit == UNITS::UNIT_FEET ? "ft" : "m";
  return json;
}

std::string FlightEvent::toString() const { return fmt::format("Flight#: {}", number); }

bool FlightEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<FlightEvent>(other);
  if (that == nullptr) return false;
  // The match is exact: letter case and padding spaces count, so "ABC1" and "ABC1 " are two
  // callsigns.
  return that->number == number;
}

Json FlightEvent::toJson() const {
  Json json = jsonHead("flight_event");
  json["number"] = number;
  return json;
}

std::string GeoEvent::toString() const { return ""; }

// Only the place counts: the same position heard again later is a repeat.
bool GeoEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<GeoEvent>(other);
  if (that == nullptr) return false;
  // Doubles are compared exactly, so positions that differ in the last bit are two places, and a
  // NaN coordinate equals nothing, not even itself.
  return that->latitude == latitude && that->longitude == longitude;
}

// The timestamp is the second the position held, not the second the event was made.
Json GeoEvent::toJson() const {
  Json json;
  json["type"] = "geo_event";
  // Integer division drops the milliseconds: 1700000000999 becomes 1700000000.
  json["timestamp"] = positionTime / 1000;
  json["latitude"] = latitude;
  json["longitude"] = longitude;
  json["altitude"] = altitude;
  json["heading"] = heading;
  json["speed"] = speed;
  json["vspeed"] = vspeed;
  return json;
}

std::string HeadingEvent::toString() const { return ""; }

bool HeadingEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<HeadingEvent>(other);
  if (that == nullptr) return false;
  // headingValid takes no part: two events with the same angle are equal whatever their flags say.
  return that->heading == heading;
}

Json HeadingEvent::toJson() const {
  Json json = jsonHead("heading_event");
  json["heading"] = heading;
  return json;
}

std::string HeadingSpeedReport::toString() const { return ""; }

bool HeadingSpeedReport::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<HeadingSpeedReport>(other);
  if (that == nullptr) return false;
  // Zero and negative values count here although toJson leaves them out, so two unequal reports
  // can still carry the same JSON payload.
  return that->magneticHeading == magneticHeading && that->machNumber == machNumber &&
         that->indicatedAirspeed == indicatedAirspeed && that->barometricAltitudeRate == barometricAltitudeRate &&
         that->inertialVerticalRate == inertialVerticalRate;
}

// Zero and negative values are left out of the event form (the Elasticsearch document writes them all).
Json HeadingSpeedReport::toJson() const {
  Json json = jsonHead("heading_speed_report");
  // For whole numbers this means above zero: a rate of 64 is written and a rate of -64 is not, so
  // a missing key does not prove that the value was 0.
  if (indicatedAirspeed >= 1) json["indicatedAirspeed"] = indicatedAirspeed;
  if (barometricAltitudeRate >= 1) json["barometricAltitudeRate"] = barometricAltitudeRate;
  if (inertialVerticalRate >= 1) json["inertialVerticalRate"] = inertialVerticalRate;
  // The comparison is also false for NaN, so NaN never reaches floatJson.
  if (magneticHeading > 0.0f) json["magneticHeading"] = floatJson(magneticHeading);
  if (machNumber > 0.0f) json["machNumber"] = floatJson(machNumber);
  return json;
}

std::string IdentityEvent::toString() const { return fmt::format("Squawk: {}", squawk); }

bool IdentityEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<IdentityEvent>(other);
  if (that == nullptr) return false;
  return that->squawk == squawk;
}

Json IdentityEvent::toJson() const {
  Json json = jsonHead("identity_event");
  json["squawk"] = squawk;
  return json;
}

std::string PositionEvent::toString() const { return ""; }

// Raw CPR frames are paired, never de-duplicated.
bool PositionEvent::isEqual(const ADSBEvent&) const { return false; }

Json PositionEvent::toJson() const {
  Json json = jsonHead("position_event");
  // These are raw CPR counts, not degrees, despite the key names. A double holds a 17-bit integer
  // exactly, so the cast loses nothing.
  json["latitude"] = static_cast<double>(latCpr);
  json["longitude"] = static_cast<double>(lonCpr);
  return json;
}

std::string SpeedEvent::toString() const { return ""; }

bool SpeedEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<SpeedEvent>(other);
  if (that == nullptr) return false;
  // vertical is compared even when verticalValid is false, so two events without a valid rate
  // still differ if their stored rates do.
  return that->vertical == vertical && that->verticalValid == verticalValid && that->horizontal == horizontal;
}

Json SpeedEvent::toJson() const {
  Json json = jsonHead("speed_event");
  json["horizontal"] = horizontal;
  // The key is absent when the rate is not valid, so a written 0 is a real reading and not a
  // placeholder.
  if (verticalValid) json["vertical"] = vertical;
  return json;
}

std::string TrackTurnReport::toString() const { return ""; }

bool TrackTurnReport::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<TrackTurnReport>(other);
  if (that == nullptr) return false;
  // All five values must match exactly, including those that toJson would omit.
  return that->rollAngle == rollAngle && that->trackAngle == trackAngle && that->trackAngleRate == trackAngleRate &&
         that->groundSpeed == groundSpeed && that->trueSpeed == trueSpeed;
}

// Zero and negative values are left out of the event form (a left roll, a negative track angle).
Json TrackTurnReport::toJson() const {
  Json json = jsonHead("track_turn_report");
  if (groundSpeed >= 1) json["groundSpeed"] = groundSpeed;
  if (trueSpeed >= 1) json["trueSpeed"] = trueSpeed;
  // A roll of 5.5 is written, while 0 and -5.5 both leave the key out.
  if (rollAngle > 0.0f) json["rollAngle"] = floatJson(rollAngle);
  if (trackAngle > 0.0f) json["trackAngle"] = floatJson(trackAngle);
  if (trackAngleRate > 0.0f) json["trackAngleRate"] = floatJson(trackAngleRate);
  return json;
}

std::string VerticalIntentionEvent::toString() const { return ""; }

bool VerticalIntentionEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<VerticalIntentionEvent>(other);
  if (that == nullptr) return false;
  return that->pressure == pressure && that->mcpAltitude == mcpAltitude && that->fmsAltitude == fmsAltitude &&
         that->targetAltitudeSource == targetAltitudeSource && that->mcpVnav == mcpVnav &&
         that->mcpAltHold == mcpAltHold && that->mcpApproach == mcpApproach;
}

// Unset values and false flags are left out of the event form.
Json VerticalIntentionEvent::toJson() const {
  Json json = jsonHead("vertical_intention_event");
  if (mcpAltitude >= 1) json["mcpAltitude"] = mcpAltitude;
  if (fmsAltitude >= 1) json["fmsAltitude"] = fmsAltitude;
  // Source 0 leaves no key; sources 1 to 3 are written as they are.
  if (targetAltitudeSource >= 1) json["targetAltitudeSource"] = targetAltitudeSource;
  if (pressure > 0.0f) json["pressure"] = floatJson(pressure);
  // The flags appear only as true, so a reader must take a missing key as false.
  if (mcpVnav) json["mcpVnav"] = true;
  if (mcpAltHold) json["mcpAltHold"] = true;
  if (mcpApproach) json["mcpApproach"] = true;
  return json;
}

}  // namespace planemux
