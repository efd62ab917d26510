#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "domain/Events.h"

namespace planemux::modes {

// Decoders of single fields of a verified Mode S frame m (m[0] holds bits 1 to 8, most
// significant bit first). Each makes its event with the timestamp `nowMs`, and answers none when
// the frame is too short for the field.

// AC13 altitude of DF 0, 4, 16, 20 (m[2], m[3]).
std::optional<AltitudeEvent> getAltitudeEvent(std::span<const std::int32_t> m, std::int64_t nowMs);
// AC12 altitude of DF 17 airborne positions with barometric altitude (m[5], m[6]), in feet.
std::optional<AltitudeEvent> getAltitudeEvent2(std::span<const std::int32_t> m, std::int64_t nowMs);

// Moves the 13 bits of an ID13 or AC13 field (bit 12 sent first) into the Gillham layout, one hex
// digit per code letter: A in 0x7000, B in 0x0700, C in 0x0070, D in 0x0007 (weights 1, 2, 4
// from the low bit of each digit). The X/M bit (bit 6) is dropped; bits above 12 are ignored.
std::int32_t decodeID13Field(std::int32_t field);
// A Gillham layout value as altitude in hundreds of feet (-12 is -1200 ft), or -9999 when the
// code is not a valid altitude.
std::int32_t ModeAToModeC(std::int32_t gillham);

// Mode A identity of DF 5, 21 (m[2], m[3]): four octal digits read as a decimal number.
std::optional<IdentityEvent> getIdentityEvent(std::span<const std::int32_t> m, std::int64_t nowMs);

// Callsign in m[5] to m[10] (DF 17 identification, Comm-B BDS 2,0); none when any of those values
// is not a byte.
std::optional<FlightEvent> getFlightEvent(std::span<const std::int32_t> m, std::int64_t nowMs);

// Raw CPR latitude and longitude in m[6] to m[10] (DF 17 airborne positions).
std::optional<PositionEvent> getPositionEvent(std::span<const std::int32_t> m, bool even, std::int64_t nowMs);

// DF 17 airborne velocity (m[4] to m[9]): subtypes 1 and 2 give a speed and a heading (nothing
// when the east-west or the north-south component is 0, "no information"), 3 and 4 only a
// heading, the others nothing.
struct VelocityEvents {
  std::optional<SpeedEvent> speed;
  std::optional<HeadingEvent> heading;
};
VelocityEvents getVelocityEvents(std::span<const std::int32_t> m, std::int64_t nowMs);

}  // namespace planemux::modes
