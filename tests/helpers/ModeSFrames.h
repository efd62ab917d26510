#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "decoders/ModeS.h"

namespace planemux::testing {

// A Mode S frame from its hexadecimal text, one value per byte.
inline std::vector<std::int32_t> frameFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  auto nibble = [](char c) -> std::int32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("not a hex digit");
  };
  std::vector<std::int32_t> frame;
  for (std::size_t i = 0; i < hex.size(); i += 2) frame.push_back(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  return frame;
}

// Writes `value` into bits first..last of the frame, numbered from 1 (the most significant bit of
// value 0) as the Mode S formats number them.
inline void setBits(std::vector<std::int32_t>& frame, int first, int last, std::uint64_t value) {
  for (int bit = last; bit >= first; --bit, value >>= 1) {
    const auto index = static_cast<std::size_t>((bit - 1) / 8);
    const std::int32_t mask = 0x80 >> ((bit - 1) % 8);
    frame[index] = (value & 1) ? (frame[index] | mask) : (frame[index] & ~mask);
  }
}

// Fills the parity field with the frame's CRC overlaid with `address` (0 for DF 11/17/18).
inline void sealParity(std::vector<std::int32_t>& frame, std::uint32_t address = 0) {
  const std::uint32_t parity = ModeS::CalculateCRC(frame) ^ address;
  const std::size_t n = frame.size();
  frame[n - 3] = static_cast<std::int32_t>((parity >> 16) & 0xFF);
  frame[n - 2] = static_cast<std::int32_t>((parity >> 8) & 0xFF);
  frame[n - 1] = static_cast<std::int32_t>(parity & 0xFF);
}

}  // namespace planemux::testing
