/*
 * Declares the concrete events an aircraft can produce, one final class per kind. Each passes its
 * timestamp to the ADSBEvent base and fixes its own values in const members, so after construction
 * only the base's timestamp can still be updated. kind() returns the class's KIND constant, which
 * lets code holding a base reference check the kind before casting down. A new event class needs
 * its own KIND value, because equality and the position history both rely on the kind matching the
 * real type.
 */
#pragma once

#include <string>

#include "domain/ADSBEvent.h"

namespace planemux {

// A barometric altitude; a metric Mode S altitude is not decoded and arrives as 0 m.
class AltitudeEvent final : public ADSBEvent {
 public:
  enum class UNITS { UNIT_FEET, UNIT_METERS };

  // The unit labels the value and converts nothing; the caller passes an altitude already in that
  // unit.
  AltitudeEvent(std::int64_t timestampMs, std::int32_t altitudeValue, UNITS unitValue)
      : ADSBEvent(timestampMs), altitude(altitudeValue), unit(unitValue) {}

  // Available without an object, so a template given only the class can compare it with another
  // event's kind().
  static constexpr EventKind KIND = EventKind::Altitude;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Compared without its unit and may be negative, for example below sea level.
  const std::int32_t altitude;
  const UNITS unit;
};

// A callsign.
class FlightEvent final : public ADSBEvent {
 public:
  // Taken by value and moved, so a caller passing a temporary string avoids a copy.
  FlightEvent(std::int64_t timestampMs, std::string numberValue)
      : ADSBEvent(timestampMs), number(std::move(numberValue)) {}

  static constexpr EventKind KIND = EventKind::Flight;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Kept exactly as given; nothing here trims or validates it.
  const std::string number;  // callsign
};

// A resolved position, from a CPR pair or from a feed that sends decoded positions.
class GeoEvent final : public ADSBEvent {
 public:
  // The altitude comes before the coordinates and the position time after them. Latitude and
  // longitude are neighbouring doubles, as the last three arguments are neighbouring integers, so
  // a swapped pair still compiles.
  GeoEvent(std::int64_t timestampMs, std::int32_t altitudeValue, double latitudeValue, double longitudeValue,
           std::int64_t positionTimeValue, std::int32_t headingValue, std::int32_t speedValue, std::int32_t vspeedValue)
      : ADSBEvent(timestampMs),
        altitude(altitudeValue),
        latitude(latitudeValue),
        longitude(longitudeValue),
        positionTime(positionTimeValue),
        heading(headingValue),
        speed(speedValue),
        vspeed(vspeedValue) {}

  static constexpr EventKind KIND = EventKind::Geo;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // The compact history entry has 23 signed bits for this; a value outside -4194304 to 4194303
  // makes the history keep the whole event instead.
  const std::int32_t altitude;      // feet
  // With the longitude, the only value isEqual looks at. The history stores both as full doubles,
  // so a rebuilt event compares equal to the first one.
  const double latitude;            // degrees
  const double longitude;           // degrees
  // Distinct from the base timestamp, which a repeat of the same place may move forward while this
  // stays. The JSON form reports this one.
  const std::int64_t positionTime;  // ms since the epoch: when the position held
  // Packs into a compact entry only from 0 to 511, so a negative heading sends the event to shared
  // storage.
  const std::int32_t heading;       // degrees
  // Stored in 16 bits by the history, where -32768 is reserved as the marker of a shared entry.
  const std::int32_t speed;         // knots
  // Signed, negative in a descent; beyond 16 bits the event is kept by pointer.
  const std::int32_t vspeed;        // feet per minute
};

// Track or heading.
class HeadingEvent final : public ADSBEvent {
 public:
  // The flag precedes the angle. A number passed for the flag converts silently to bool, so
  // argument order matters.
  HeadingEvent(std::int64_t timestampMs, bool headingValidValue, double headingValue)
      : ADSBEvent(timestampMs), headingValid(headingValidValue), heading(headingValue) {}

  static constexpr EventKind KIND = EventKind::Heading;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Consumers must check this themselves: neither the comparison nor the JSON form uses it.
  const bool headingValid;
  const double heading;  // degrees
};

// Comm-B BDS 6,0: heading and speed report.
class HeadingSpeedReport final : public ADSBEvent {
 public:
  // Two floats followed by three integers: the barometric and inertial rates are easy to swap
  // unnoticed.
  HeadingSpeedReport(std::int64_t timestampMs, float magneticHeadingValue, float machNumberValue,
                     std::int32_t indicatedAirspeedValue, std::int32_t barometricAltitudeRateValue,
                     std::int32_t inertialVerticalRateValue)
      : ADSBEvent(timestampMs),
        magneticHeading(magneticHeadingValue),
        machNumber(machNumberValue),
        indicatedAirspeed(indicatedAirspeedValue),
        barometricAltitudeRate(barometricAltitudeRateValue),
        inertialVerticalRate(inertialVerticalRateValue) {}

  static constexpr EventKind KIND = EventKind::HeadingSpeedReport;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Zero doubles as "nothing to report" in the JSON form, so due north is not written there.
  const float magneticHeading;  // degrees
  const float machNumber;
  const std::int32_t indicatedAirspeed;       // knots
  // Signed; a descent is held here but left out of the JSON form.
  const std::int32_t barometricAltitudeRate;  // ft/min
  const std::int32_t inertialVerticalRate;    // ft/min
};

// Mode A identity (squawk).
class IdentityEvent final : public ADSBEvent {
 public:
  // Expects the digits already read as decimal: code 7700 is passed as 7700, not as its octal
  // value 4032.
  IdentityEvent(std::int64_t timestampMs, std::int32_t squawkValue) : ADSBEvent(timestampMs), squawk(squawkValue) {}

  static constexpr EventKind KIND = EventKind::Identity;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Leading zeros are lost, so code 0021 is 21.
  const std::int32_t squawk;  // four octal digits read as a decimal number: 7700
};

// One raw airborne CPR frame; never stored itself, only paired into a GeoEvent.
class PositionEvent final : public ADSBEvent {
 public:
  // The two counts are adjacent integers of the same type, latitude first.
  PositionEvent(std::int64_t timestampMs, bool evenValue, std::int64_t latCprValue, std::int64_t lonCprValue)
      : ADSBEvent(timestampMs), even(evenValue), latCpr(latCprValue), lonCpr(lonCprValue) {}

  static constexpr EventKind KIND = EventKind::Position;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // A CPR pair needs one even and one odd frame, and this tells them apart. It is not part of the
  // JSON form.
  const bool even;            // CPR format bit F is 0
  // From 0 to 131071, a fraction of a CPR zone; it gives no unique latitude until combined with a
  // frame of the other parity or a reference position.
  const std::int64_t latCpr;  // raw 17-bit CPR latitude
  const std::int64_t lonCpr;  // raw 17-bit CPR longitude
};

// Ground speed and vertical rate.
class SpeedEvent final : public ADSBEvent {
 public:
  // The vertical rate comes before the horizontal speed, both as doubles, so swapping them
  // compiles.
  SpeedEvent(std::int64_t timestampMs, bool verticalValidValue, double verticalValue, double horizontalValue)
      : ADSBEvent(timestampMs),
        verticalValid(verticalValidValue),
        vertical(verticalValue),
        horizontal(horizontalValue) {}

  static constexpr EventKind KIND = EventKind::Speed;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // When false, vertical is left out of the JSON form but still takes part in isEqual.
  const bool verticalValid;
  // Signed, and written with its sign when valid.
  const double vertical;    // ft/min
  const double horizontal;  // knots
};

// Comm-B BDS 5,0: track and turn report.
class TrackTurnReport final : public ADSBEvent {
 public:
  // Three floats and then two integers, with ground speed ahead of true airspeed.
  TrackTurnReport(std::int64_t timestampMs, float rollAngleValue, float trackAngleValue, float trackAngleRateValue,
                  std::int32_t groundSpeedValue, std::int32_t trueSpeedValue)
      : ADSBEvent(timestampMs),
        rollAngle(rollAngleValue),
        trackAngle(trackAngleValue),
        trackAngleRate(trackAngleRateValue),
        groundSpeed(groundSpeedValue),
        trueSpeed(trueSpeedValue) {}

  static constexpr EventKind KIND = EventKind::TrackTurnReport;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Negative for a left roll; the JSON form writes only positive values.
  const float rollAngle;           // degrees
  const float trackAngle;          // degrees
  // The sign gives the direction of the turn, and only a positive rate reaches the JSON form.
  const float trackAngleRate;      // degrees per second
  const std::int32_t groundSpeed;  // knots
  const std::int32_t trueSpeed;    // knots, true airspeed
};

// Comm-B BDS 4,0: selected vertical intention.
class VerticalIntentionEvent final : public ADSBEvent {
 public:
  // The two altitudes and the source are adjacent integers, and the three flags adjacent bools, so
  // the compiler cannot catch a wrong order.
  VerticalIntentionEvent(std::int64_t timestampMs, float pressureValue, std::int32_t mcpAltitudeValue,
                         std::int32_t fmsAltitudeValue, std::int32_t targetAltitudeSourceValue, bool mcpVnavValue,
                         bool mcpAltHoldValue, bool mcpApproachValue)
      : ADSBEvent(timestampMs),
        pressure(pressureValue),
        mcpAltitude(mcpAltitudeValue),
        fmsAltitude(fmsAltitudeValue),
        targetAltitudeSource(targetAltitudeSourceValue),
        mcpVnav(mcpVnavValue),
        mcpAltHold(mcpAltHoldValue),
        mcpApproach(mcpApproachValue) {}

  static constexpr EventKind KIND = EventKind::VerticalIntention;

  EventKind kind() const override { return KIND; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  void writeJson(JsonWriter& out) const override;

  // Zero stands for unset in the JSON form.
  const float pressure;                     // millibars: barometric pressure setting
  // The altitude selected on the mode control panel, kept apart from the one the flight management
  // system aims for; both take part in equality.
  const std::int32_t mcpAltitude;           // feet
  const std::int32_t fmsAltitude;           // feet
  // Tells which source the target altitude comes from; 0 is not written to JSON.
  const std::int32_t targetAltitudeSource;  // 0 to 3
  // The three mode flags are independent of each other, so more than one can be set.
  const bool mcpVnav;
  const bool mcpAltHold;
  const bool mcpApproach;
};

}  // namespace planemux
