#pragma once

#include <cstdint>
#include <string>

#include "domain/Airplane.h"
#include "domain/gdl90/Message.h"

namespace planemux::gdl90 {

// The GDL 90 traffic report (message ID 20), 28 bytes, multi-byte fields most significant byte
// first:
//
//   0      message ID 14
//   1      alert status and address type: 00 (no alert, ADS-B with ICAO address)
//   2-4    participant address (24 bits)
//   5-7    latitude, 24-bit two's complement in units of LATLON_RESOLUTION degrees
//   8-10   longitude, likewise
//   11-12  altitude (12 bits, 25 ft steps from -1000 ft; FFF: not valid), then the
//          miscellaneous nibble (airborne bit, track type)
//   13     NIC and NACp: A9
//   14-16  horizontal velocity (12 bits, knots), vertical velocity (12 bits, 64 ft/min)
//   17     track, 360/256 degrees
//   18     emitter category: 00 (no information)
//   19-26  callsign, 8 characters
//   27     emergency/priority code and spare: 00
class TrafficReportMessage : public Message {
 public:
  static constexpr std::uint8_t MESSAGE_ID = 0x14;
  static constexpr std::size_t LENGTH = 28;
  // The resolution as this system writes it: the double nearest 2.1457672E-5, a little below
  // 180 / 2^23.
  static constexpr double LATLON_RESOLUTION = 2.1457672E-5;
  static constexpr std::int32_t ALTITUDE_MIN_FT = -1000;
  static constexpr std::int32_t ALTITUDE_MAX_FT = 101350;
  static constexpr std::uint32_t ALTITUDE_INVALID = 0xFFF;
  static constexpr double TRACK_UNIT_DEGREES = 1.40625;
  static constexpr std::uint8_t NIC_NACP = 0xA9;  // NIC 10, NACp 9
  static constexpr std::uint8_t MISC_AIRBORNE = 0x08;
  static constexpr std::uint8_t MISC_TRUE_TRACK = 0x01;
  static constexpr std::size_t CALLSIGN_LENGTH = 8;

  // The report of one aircraft from one snapshot of it; changes nothing.
  static Bytes generate(const Airplane& airplane);
  // The report of these values of an aircraft.
  static Bytes generate(const Airplane::Snapshot& fields);
};

}  // namespace planemux::gdl90
