#include "domain/gdl90/TrafficReportMessage.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "domain/Airplane.h"

namespace planemux::gdl90 {
namespace {

// Latitude or longitude in 24-bit units: the quotient rounded half upward (the floor of the
// quotient plus 0.5), its low 24 bits. A value that is not a number gives 0; one beyond the
// 64-bit range saturates before its low bits are taken.
std::uint32_t angle24(double degrees) {
  double units = std::floor(degrees / TrafficReportMessage::LATLON_RESOLUTION + 0.5);
  std::int64_t whole = 0;
  if (std::isnan(units)) {
    whole = 0;
  } else if (units >= 0x1p63) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (units < -0x1p63) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(units);
  }
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole) & 0xFFFFFF);
}

std::uint32_t altitude12(std::int32_t feet) {
  if (feet < TrafficReportMessage::ALTITUDE_MIN_FT || feet > TrafficReportMessage::ALTITUDE_MAX_FT) {
    return TrafficReportMessage::ALTITUDE_INVALID;
  }
  return static_cast<std::uint32_t>(feet / 25 + 40);
}

bool isCallsignCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' '; }

// The first eight characters, each kept when it is a digit, an upper-case letter or the space
// and a space otherwise, padded with spaces. A character is counted once however many UTF-8
// bytes it takes.
void writeCallsign(std::string_view flight, std::uint8_t* out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < flight.size() && written < TrafficReportMessage::CALLSIGN_LENGTH; ++i) {
    auto byte = static_cast<unsigned char>(flight[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation of the character before
    out[written++] = isCallsignCharacter(flight[i]) ? byte : ' ';
  }
  for (; written < TrafficReportMessage::CALLSIGN_LENGTH; ++written) out[written] = ' ';
}

void put24(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  out[2] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Message::Bytes TrafficReportMessage::generate(const Airplane& airplane) { return generate(airplane.snapshot()); }

Message::Bytes TrafficReportMessage::generate(const Airplane::Snapshot& fields) {
  Bytes message(LENGTH, 0);
  message[0] = MESSAGE_ID;
  message[1] = 0x00;
  put24(&message[2], static_cast<std::uint32_t>(fields.icao24) & 0xFFFFFF);
  put24(&message[5], angle24(fields.latitude));
  put24(&message[8], angle24(fields.longitude));

  std::uint32_t alt12 = altitude12(fields.altitude);
  std::uint8_t misc = MISC_AIRBORNE | (fields.speed >= 1 ? MISC_TRUE_TRACK : 0x00);
  message[11] = static_cast<std::uint8_t>(alt12 >> 4);
  message[12] = static_cast<std::uint8_t>(((alt12 & 0xF) << 4) | misc);
  message[13] = NIC_NACP;

  auto speed = static_cast<std::uint32_t>(fields.speed);
  auto vv = static_cast<std::uint32_t>(fields.verticalSpeed / 64);
  message[14] = static_cast<std::uint8_t>((speed >> 4) & 0xFF);
  message[15] = static_cast<std::uint8_t>(((speed & 0xF) << 4) | ((vv >> 8) & 0xF));
  message[16] = static_cast<std::uint8_t>(vv & 0xFF);
  message[17] = static_cast<std::uint8_t>(static_cast<std::int64_t>(fields.heading / TRACK_UNIT_DEGREES) & 0xFF);
  message[18] = 0x00;
  writeCallsign(fields.flight, &message[19]);
  message[27] = 0x00;
  return message;
}

}  // namespace planemux::gdl90
