#pragma once

#include <cstdint>

#include "domain/gdl90/Message.h"

namespace planemux::gdl90 {

// The GDL 90 heartbeat (message ID 0), 7 bytes, sent once a second:
//
//   0     message ID 00
//   1     status byte 1: 51 (maintenance required, talkback address, UAT initialised; no GPS fix)
//   2     status byte 2: bit 7 = bit 16 of the time stamp, bit 0 = UTC OK
//   3-4   time stamp, seconds since 0000Z, least significant byte first (bits 15-0)
//   5-6   message counts: 00 00
class HeartbeatMessage : public Message {
 public:
  static constexpr std::uint8_t MESSAGE_ID = 0x00;
  static constexpr std::uint8_t STATUS_1 = 0x51;
  static constexpr std::uint8_t UTC_OK = 0x01;

  // The heartbeat for the current UTC time.
  static Bytes generate();
  // The heartbeat for a time in milliseconds since the epoch.
  static Bytes generate(std::int64_t nowMs);
};

}  // namespace planemux::gdl90
