#include "decoders/ModeSCrc.h"

namespace planemux::modes {
namespace {

constexpr int DATA_BITS = 88;  // bits of a 112-bit frame before its 24 parity bits

// T from the generator: T[87] = x^24 mod G; each step down multiplies by x.
constexpr std::array<std::uint32_t, 112> makeParityTable() {
  std::array<std::uint32_t, 112> table{};
  std::uint32_t remainder = GENERATOR & 0xFFFFFF;
  for (int k = DATA_BITS - 1; k >= 0; --k) {
    table[static_cast<std::size_t>(k)] = remainder;
    remainder <<= 1;
    if (remainder & 0x1000000) remainder ^= GENERATOR;
  }
  return table;
}

constexpr std::array<std::uint32_t, 112> PARITY = makeParityTable();

// BYTE_PARITY[p][b]: the parity that byte b contributes as value p of a 14-value frame (value i of
// a 7-value frame is value i + 7 of a long one). Only the 11 data values have entries.
using ByteParity = std::array<std::array<std::uint32_t, 256>, DATA_BITS / 8>;
constexpr ByteParity makeByteParity() {
  ByteParity table{};
  for (std::size_t p = 0; p < table.size(); ++p) {
    for (std::size_t b = 0; b < 256; ++b) {
      std::uint32_t parity = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        if (b & (0x80u >> bit)) parity ^= PARITY[p * 8 + bit];
      }
      table[p][b] = parity;
    }
  }
  return table;
}

constexpr ByteParity BYTE_PARITY = makeByteParity();

// Syndrome table of the repair: the parity error T[k] of a single inverted data bit k, mapped
// back to k through an open-addressing hash (T[k] is never 0, so 0 marks a free slot).
struct SyndromeTable {
  std::array<std::uint32_t, 256> syndrome{};
  std::array<std::int8_t, 256> bit{};
};

constexpr std::size_t syndromeSlot(std::uint32_t syndrome) { return (syndrome * 0x9E3779B1u) >> 24; }

constexpr SyndromeTable makeSyndromeTable() {
  SyndromeTable table{};
  for (int k = 0; k < DATA_BITS; ++k) {
    std::size_t slot = syndromeSlot(PARITY[static_cast<std::size_t>(k)]);
    while (table.syndrome[slot] != 0) slot = (slot + 1) & 0xFF;
    table.syndrome[slot] = PARITY[static_cast<std::size_t>(k)];
    table.bit[slot] = static_cast<std::int8_t>(k);
  }
  return table;
}

constexpr SyndromeTable SYNDROMES = makeSyndromeTable();

// One syndrome per data bit is what lets a lookup stand for "the first bit that fits".
constexpr bool syndromesDistinct() {
  for (int a = 0; a < DATA_BITS; ++a) {
    if (PARITY[static_cast<std::size_t>(a)] == 0) return false;
    for (int b = a + 1; b < DATA_BITS; ++b) {
      if (PARITY[static_cast<std::size_t>(a)] == PARITY[static_cast<std::size_t>(b)]) return false;
    }
  }
  return true;
}
static_assert(syndromesDistinct());

// The data bit of a 112-bit frame whose parity error is `syndrome`, or -1.
int dataBitOf(std::uint32_t syndrome) {
  if (syndrome == 0) return -1;
  for (std::size_t slot = syndromeSlot(syndrome);; slot = (slot + 1) & 0xFF) {
    if (SYNDROMES.syndrome[slot] == syndrome) return SYNDROMES.bit[slot];
    if (SYNDROMES.syndrome[slot] == 0) return -1;
  }
}

}  // namespace

const std::array<std::uint32_t, 112>& parityTable() { return PARITY; }

std::uint32_t crc(std::span<const std::int32_t> frame) {
  if (!isFrameLength(frame.size())) return 0;
  const std::size_t first = 14 - frame.size();
  std::uint32_t parity = 0;
  for (std::size_t i = 0; i + 3 < frame.size(); ++i) {
    parity ^= BYTE_PARITY[first + i][static_cast<std::uint32_t>(frame[i]) & 0xFF];
  }
  return parity;
}

std::int64_t addressParity(std::span<const std::int32_t> frame) {
  const std::size_t n = frame.size();
  if (n < 3) return -1;
  return std::int64_t{frame[n - 3]} * 65536 + std::int64_t{frame[n - 2]} * 256 + frame[n - 1];
}

std::uint32_t overlayAddress(std::span<const std::int32_t> frame, std::uint32_t crc) {
  const std::size_t n = frame.size();
  if (n < 3) return 0;
  const auto high = static_cast<std::uint32_t>(frame[n - 3]) ^ ((crc >> 16) & 0xFF);
  const auto middle = static_cast<std::uint32_t>(frame[n - 2]) ^ ((crc >> 8) & 0xFF);
  const auto low = static_cast<std::uint32_t>(frame[n - 1]) ^ (crc & 0xFF);
  return high * 65536u + middle * 256u + low;
}

int singleBitErrorPosition(std::span<const std::int32_t> frame, std::uint32_t crc) {
  const std::size_t n = frame.size();
  if (!isFrameLength(n)) return -1;
  const std::int64_t ap = addressParity(frame);
  const int dataBits = static_cast<int>(n * 8) - 24;

  // A data bit leaves AP alone and changes the CRC by its T entry.
  if (ap >= 0 && ap < 0x1000000) {
    const int k = dataBitOf(static_cast<std::uint32_t>(ap) ^ crc);
    const int j = k - (112 - static_cast<int>(n) * 8);
    if (k >= 0 && j >= 0) return j;
  }
  // A parity bit leaves the CRC alone and moves AP by the change of its value, which for values
  // above 255 is not a plain XOR of AP.
  for (int j = dataBits; j < static_cast<int>(n * 8); ++j) {
    const std::size_t index = static_cast<std::size_t>(j / 8);
    const std::int64_t value = frame[index];
    const std::int64_t weight = std::int64_t{1} << (8 * (n - 1 - index));
    const std::int64_t inverted = value ^ (0x80 >> (j % 8));
    if (ap + (inverted - value) * weight == crc) return j;
  }
  return -1;
}

}  // namespace planemux::modes
