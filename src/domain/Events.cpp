/*
 * Defines how each event kind is compared, described as text and written as JSON. An equality test
 * first narrows the other event with sameKind and answers false on a null result, then compares
 * values but not timestamps, so an equal event heard later counts as a repeat. A JSON writer opens
 * one object, adds its values and must close it with endObject. Most go through beginJson, while a
 * resolved position opens its own object because it reports a different time.
 */
#include "domain/Events.h"

#include <fmt/format.h>

namespace planemux {

std::string AltitudeEvent::toString() const { return ""; }

// The unit is not compared: 0 ft equals 0 m (a metric altitude always arrives as 0).
bool AltitudeEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<AltitudeEvent>(other);
  if (that == nullptr) return false;
  return that->altitude == altitude;
}

void AltitudeEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "altitude_event");
  // Metres is the fallback: any unit other than feet is written as "m".
  out.key("altitude").integer(altitude).key("unit").string(unit == UNITS::UNIT_FEET ? "ft" : "m").endObject();
}

std::string FlightEvent::toString() const { return fmt::format("Flight#: {}", number); }

// The callsign is compared as an exact string, so a difference in case or padding makes a
// different event.
bool FlightEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<FlightEvent>(other);
  if (that == nullptr) return false;
  return that->number == number;
}

void FlightEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "flight_event");
  out.key("number").string(number).endObject();
}

std::string GeoEvent::toString() const { return ""; }

// Only the place counts: the same position heard again later is a repeat.
bool GeoEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<GeoEvent>(other);
  if (that == nullptr) return false;
  // Exact comparison of doubles, with no tolerance: the smallest change in either coordinate is a
  // new position. Altitude, heading and speeds may differ without making the events unequal.
  return that->latitude == latitude && that->longitude == longitude;
}

// The timestamp is the second the position held, not the second the event was made.
void GeoEvent::writeJson(JsonWriter& out) const {
  // Integer division drops the milliseconds: 1700000000999 is written as 1700000000. Since
  // positionTime is const, refreshing the event's timestamp does not alter this output.
  out.beginObject().key("type").string("geo_event").key("timestamp").integer(positionTime / 1000);
  out.key("latitude").number(latitude).key("longitude").number(longitude).key("altitude").integer(altitude);
  out.key("heading").integer(heading).key("speed").integer(speed).key("vspeed").integer(vspeed).endObject();
}

std::string HeadingEvent::toString() const { return ""; }

bool HeadingEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<HeadingEvent>(other);
  if (that == nullptr) return false;
  // Only the angle decides; headingValid takes no part in the comparison.
  return that->heading == heading;
}

void HeadingEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "heading_event");
  out.key("heading").number(heading).endObject();
}

std::string HeadingSpeedReport::toString() const { return ""; }

bool HeadingSpeedReport::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<HeadingSpeedReport>(other);
  if (that == nullptr) return false;
  // All five values must match, including the zero and negative ones that the JSON form leaves
  // out, so two unequal reports can produce the same values in JSON.
  return that->magneticHeading == magneticHeading && that->machNumber == machNumber &&
         that->indicatedAirspeed == indicatedAirspeed && that->barometricAltitudeRate == barometricAltitudeRate &&
         that->inertialVerticalRate == inertialVerticalRate;
}

// Zero and negative values are left out of the event form (the Elasticsearch document writes them all).
void HeadingSpeedReport::writeJson(JsonWriter& out) const {
  beginJson(out, "heading_speed_report");
  // For integers, at least 1 means above zero. An airspeed of 280 with a barometric rate of -640
  // writes only the airspeed, so a missing key does not tell a reader whether the rate was zero or
  // a descent.
  if (indicatedAirspeed >= 1) out.key("indicatedAirspeed").integer(indicatedAirspeed);
  if (barometricAltitudeRate >= 1) out.key("barometricAltitudeRate").integer(barometricAltitudeRate);
  if (inertialVerticalRate >= 1) out.key("inertialVerticalRate").integer(inertialVerticalRate);
  // A heading of exactly 0 degrees is left out as well.
  if (magneticHeading > 0.0f) out.key("magneticHeading").number(magneticHeading);
  if (machNumber > 0.0f) out.key("machNumber").number(machNumber);
  out.endObject();
}

// The squawk is printed as a plain number without padding: code 0021, held as 21, gives "Squawk:
// 21".
std::string IdentityEvent::toString() const { return fmt::format("Squawk: {}", squawk); }

bool IdentityEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<IdentityEvent>(other);
  if (that == nullptr) return false;
  return that->squawk == squawk;
}

void IdentityEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "identity_event");
  // Written as a number too, so a consumer that needs four digits must restore the leading zeros.
  out.key("squawk").integer(squawk).endObject();
}

std::string PositionEvent::toString() const { return ""; }

// Raw CPR frames are paired, never de-duplicated.
bool PositionEvent::isEqual(const ADSBEvent&) const { return false; }

void PositionEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "position_event");
  // These are the raw CPR counts under the names latitude and longitude, not degrees. A 17-bit
  // count is at most 131071, which a double holds exactly.
  out.key("latitude").number(static_cast<double>(latCpr)).key("longitude").number(static_cast<double>(lonCpr));
  out.endObject();
}

std::string SpeedEvent::toString() const { return ""; }

bool SpeedEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<SpeedEvent>(other);
  if (that == nullptr) return false;
  // The vertical rate is compared even when both events mark it invalid, so whatever value is
  // stored there still affects the result.
  return that->vertical == vertical && that->verticalValid == verticalValid && that->horizontal == horizontal;
}

void SpeedEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "speed_event");
  out.key("horizontal").number(horizontal);
  // The key is dropped on the flag, not on the value, so a valid rate of zero or a descent is
  // still written, unlike in the Comm-B reports.
  if (verticalValid) out.key("vertical").number(vertical);
  out.endObject();
}

std::string TrackTurnReport::toString() const { return ""; }

bool TrackTurnReport::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<TrackTurnReport>(other);
  if (that == nullptr) return false;
  // The floats are compared exactly, and a changed sign alone, such as a roll of 5 against -5,
  // makes the reports differ.
  return that->rollAngle == rollAngle && that->trackAngle == trackAngle && that->trackAngleRate == trackAngleRate &&
         that->groundSpeed == groundSpeed && that->trueSpeed == trueSpeed;
}

// Zero and negative values are left out of the event form (a left roll, a negative track angle).
void TrackTurnReport::writeJson(JsonWriter& out) const {
  beginJson(out, "track_turn_report");
  if (groundSpeed >= 1) out.key("groundSpeed").integer(groundSpeed);
  if (trueSpeed >= 1) out.key("trueSpeed").integer(trueSpeed);
  // A roll of -12.5 with a track angle of 90 writes only trackAngle.
  if (rollAngle > 0.0f) out.key("rollAngle").number(rollAngle);
  if (trackAngle > 0.0f) out.key("trackAngle").number(trackAngle);
  if (trackAngleRate > 0.0f) out.key("trackAngleRate").number(trackAngleRate);
  out.endObject();
}

std::string VerticalIntentionEvent::toString() const { return ""; }

bool VerticalIntentionEvent::isEqual(const ADSBEvent& other) const {
  const auto* that = sameKind<VerticalIntentionEvent>(other);
  if (that == nullptr) return false;
  // Every field counts, the flags included, so switching one mode makes a new event even when the
  // altitudes stay the same.
  return that->pressure == pressure && that->mcpAltitude == mcpAltitude && that->fmsAltitude == fmsAltitude &&
         that->targetAltitudeSource == targetAltitudeSource && that->mcpVnav == mcpVnav &&
         that->mcpAltHold == mcpAltHold && that->mcpApproach == mcpApproach;
}

// Unset values and false flags are left out of the event form.
void VerticalIntentionEvent::writeJson(JsonWriter& out) const {
  beginJson(out, "vertical_intention_event");
  if (mcpAltitude >= 1) out.key("mcpAltitude").integer(mcpAltitude);
  if (fmsAltitude >= 1) out.key("fmsAltitude").integer(fmsAltitude);
  // Source 0 is in the valid range but is left out like an unset value.
  if (targetAltitudeSource >= 1) out.key("targetAltitudeSource").integer(targetAltitudeSource);
  if (pressure > 0.0f) out.key("pressure").number(pressure);
  // A flag is written only as true, so readers must take a missing key as false.
  if (mcpVnav) out.key("mcpVnav").boolean(true);
  if (mcpAltHold) out.key("mcpAltHold").boolean(true);
  if (mcpApproach) out.key("mcpApproach").boolean(true);
  out.endObject();
}

}  // namespace planemux
