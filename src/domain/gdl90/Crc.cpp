/*
 * Wraps a message in a GDL90 frame: checksum first, then escaping, then a flag at each end.
 */
#include "domain/gdl90/Crc.h"

#include <array>

namespace planemux::gdl90 {
namespace {

constexpr std::uint16_t GENERATOR = 0x1021;

// table[i]: the remainder of i·x^16 divided by the generator, one entry per value of the
// register's high byte.
constexpr std::array<std::uint16_t, 256> makeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    // For i = 1 the bit reaches 0x8000 after seven shifts, and the eighth gives 0x1021; the cast
    // below drops higher bits.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ GENERATOR : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> TABLE = makeTable();

void appendStuffed(Message::Bytes& frame, std::uint8_t byte) {
  if (byte == Crc::FLAG || byte == Crc::ESCAPE) {
    frame.push_back(Crc::ESCAPE);
    frame.push_back(byte ^ Crc::ESCAPE_XOR);
  } else {
    frame.push_back(byte);
  }
}

}  // namespace

std::uint16_t Crc::crcCompute(std::span<const std::uint8_t> message) {
  unsigned crc = 0;
  // The byte enters at the low end, after the table lookup: 01 00 00 gives 0x0001, 0x0100, 0x1021.
  for (std::uint8_t byte : message) crc = (TABLE[crc >> 8] ^ ((crc << 8) & 0xFFFF) ^ byte) & 0xFFFF;
  return static_cast<std::uint16_t>(crc);
}

Message::Bytes Crc::prepareMessage(std::span<const std::uint8_t> message) {
  std::uint16_t fcs = crcCompute(message);
  Message::Bytes frame;
  // Worst case: every byte and both checksum bytes escaped, plus two flags.
  frame.reserve(2 * message.size() + 6);
  frame.push_back(FLAG);
  for (std::uint8_t byte : message) appendStuffed(frame, byte);
  // Low byte first.
  appendStuffed(frame, static_cast<std::uint8_t>(fcs & 0xFF));
  appendStuffed(frame, static_cast<std::uint8_t>(fcs >> 8));
  frame.push_back(FLAG);
  return frame;
}

}  // namespace planemux::gdl90
