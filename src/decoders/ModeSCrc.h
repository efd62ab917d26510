#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace planemux::modes {

// Mode S parity (CRC-24) over frames of 7 or 14 values. Each value normally holds one byte;
// the demodulator marks undecided bits with larger values. The CRC and the bit repair look only
// at the low eight bits of each value, while the address/parity field (AP) adds the last three
// values, shifted, as they are.

// Mode S generator polynomial: x^24 + x^23 + ... + x^12 (all thirteen) + x^10 + x^3 + 1.
inline constexpr std::uint32_t GENERATOR = 0x1FFF409;

// T[k], k = 0..87: the remainder of x^(111-k) divided by GENERATOR, that is the parity of a
// 112-bit frame whose only set bit is data bit k (bits counted from 0, most significant bit of
// value 0 first). T[88..111] belong to the parity field itself and are 0.
const std::array<std::uint32_t, 112>& parityTable();

inline constexpr bool isFrameLength(std::size_t n) { return n == 7 || n == 14; }

// The parity of the frame's data bits (frames of 7 or 14 values only).
std::uint32_t crc(std::span<const std::int32_t> frame);

// AP: value[n-3]·65536 + value[n-2]·256 + value[n-1], exact for any values.
std::int64_t addressParity(std::span<const std::int32_t> frame);

// The address overlaid on the parity field: the last three values, each XORed with its byte of
// `crc`, added shifted (wrapping at 32 bits for values far outside a byte).
std::uint32_t overlayAddress(std::span<const std::int32_t> frame, std::uint32_t crc);

// The first bit j (0..n·8-1) whose inversion makes the frame's AP equal its CRC, or -1.
// `crc` is crc(frame).
int singleBitErrorPosition(std::span<const std::int32_t> frame, std::uint32_t crc);

// Inverts bit j: bit 7 - j % 8 of value j / 8.
inline void invertBit(std::span<std::int32_t> frame, int j) {
  frame[static_cast<std::size_t>(j / 8)] ^= 0x80 >> (j % 8);
}

}  // namespace planemux::modes
