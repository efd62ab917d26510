#pragma once

#include <cstdint>
#include <span>

#include "domain/gdl90/Message.h"

namespace planemux::gdl90 {

// The frame check sequence and framing that every GDL 90 message gets before it is sent:
//
//   7E | message bytes ... | fcs low | fcs high | 7E
//
// with every 7E or 7D between the flags (check-sequence bytes included) written as 7D and the
// byte XOR 20.
class Crc {
 public:
  static constexpr std::uint8_t FLAG = 0x7E;
  static constexpr std::uint8_t ESCAPE = 0x7D;
  static constexpr std::uint8_t ESCAPE_XOR = 0x20;

  // CRC-16-CCITT as GDL 90 computes it: generator 0x1021, initial value 0, message bytes fed
  // most significant bit first through a byte table, no final inversion. 0 for no bytes.
  static std::uint16_t crcCompute(std::span<const std::uint8_t> message);

  // The sent frame of a message: n + 4 to 2n + 6 bytes.
  static Message::Bytes prepareMessage(std::span<const std::uint8_t> message);
};

}  // namespace planemux::gdl90
