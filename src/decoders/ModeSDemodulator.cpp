/*
 * Converts I/Q pairs to one magnitude each, then slides over them looking for a Mode S preamble
 * and slices the samples behind it into a frame. In the fast path, scan fills the magnitude
 * buffer, scanVectors sifts blocks of positions where AVX2 is present, and a scalar loop finishes
 * the rest; both hand candidates to tryFrame, which calls the sink. referenceScan does the same
 * work without table or vectors, so a change to a test or to the slicing has to be made in both
 * paths. The only state kept between calls is constant once built: the magnitude table and the CPU
 * check.
 */
#include "decoders/ModeSDemodulator.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANEMUX_X86_VECTORS 1
#endif

namespace planemux {
namespace {

using Frame = std::array<std::int32_t, ModeSDemodulator::LONG_BITS / 8>;

// Every rounded magnitude, indexed by the pair's two bytes read as one 16-bit word: one load
// per pair instead of a square root.
const std::array<std::uint8_t, 65536>& magnitudeTable() {
  // Built on the first call; initialisation of a local static is thread-safe, so concurrent scans
  // can share it.
  static const auto table = [] {
    std::array<std::uint8_t, 65536> values{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (std::uint32_t q = 0; q < 256; ++q) {
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(q)};
        std::uint16_t word;
        // Copying the bytes into the word the same way magnitudes loads them keeps index and
        // lookup in agreement on either byte order.
        std::memcpy(&word, pair, sizeof word);
        values[word] = static_cast<std::uint8_t>(ModeSDemodulator::magnitude(pair[0], pair[1]));
      }
    }
    return values;
  }();
  return table;
}

// Four pairs per 8-byte load; the rest one by one.
void magnitudes(const std::uint8_t* data, std::size_t pairs, std::uint8_t* out) {
  // The caller provides 2 * pairs readable bytes and room for `pairs` results. memcpy is used for
  // the loads because `data` need not be aligned for 16-bit access.
  const auto& table = magnitudeTable();
  std::size_t k = 0;
  for (; k + 4 <= pairs; k += 4) {
    std::uint16_t words[4];
    std::memcpy(words, data + 2 * k, sizeof words);
    out[k] = table[words[0]];
    out[k + 1] = table[words[1]];
    out[k + 2] = table[words[2]];
    out[k + 3] = table[words[3]];
  }
  for (; k < pairs; ++k) {
    std::uint16_t word;
    std::memcpy(&word, data + 2 * k, sizeof word);
    out[k] = table[word];
  }
}

// The ten shape tests of the preamble at m[0..9]; single comparisons, so cheap before anything else.
inline bool preambleShape(const std::uint8_t* m) {
  // Pulses are expected at samples 0, 2, 7 and 9. The comparisons are strict, so a flat signal
  // never passes. shapeMask32 makes the same ten comparisons and must stay in step, or a find
  // would depend on which path reached its position.
  return m[0] > m[1] && m[1] < m[2] && m[2] > m[3] && m[3] < m[0] && m[4] < m[0] && m[5] < m[0] && m[6] < m[0] &&
         m[7] > m[8] && m[8] < m[9] && m[9] > m[6];
}

// The level tests, the slicing and the packing at a position whose preamble shape holds.
inline void tryFrame(const std::uint8_t* m, std::size_t position, const ModeSDemodulator::FrameSink& sink) {
  // Two thirds of the mean pulse level, in integer division: four pulses of 90 give 360 / 6 = 60,
  // and a quiet sample of 60 already rejects the position.
  const std::int32_t high = (m[0] + m[2] + m[7] + m[9]) / 6;
  if (m[4] >= high || m[5] >= high || m[11] >= high || m[12] >= high || m[13] >= high || m[14] >= high) return;
  Frame values{};
  const std::uint8_t* samples = m + 16;
  for (std::size_t bit = 0; bit < ModeSDemodulator::LONG_BITS; ++bit) {
    const std::uint8_t a = samples[2 * bit];
    const std::uint8_t b = samples[2 * bit + 1];
    std::int32_t value = a > b ? 1 : 0;
    // Equal halves leave the bit undecided. Within the first 56 bits that drops the candidate, so
    // the format bits and a whole short frame are always decided; later it counts as 2, so a tie
    // at bit 56 adds 2 << 7 = 256 to value 7.
    if (a == b) {
      if (bit < ModeSDemodulator::SHORT_BITS) return;
      value = 2;
    }
    values[bit / 8] += value << (7 - bit % 8);
  }
  // Formats 16 and up are long. For a short frame the sink sees only the first seven values, so
  // ties sliced beyond them do no harm.
  const std::size_t count = (values[0] >> 3) >= 16 ? values.size() : values.size() / 2;
  sink(static_cast<std::int32_t>(position), std::span<std::int32_t>(values.data(), count));
}

#ifdef PLANEMUX_X86_VECTORS
// a > b on unsigned bytes is a saturating a - b that is not zero, so the minimum of the ten
// differences is zero exactly where one shape test fails. Bit k of the result: position j + k holds.
__attribute__((target("avx2"))) inline std::uint32_t shapeMask32(const std::uint8_t* m) {
#define PLANEMUX_AT(x) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + (x)))
  const __m256i m0 = PLANEMUX_AT(0), m1 = PLANEMUX_AT(1), m2 = PLANEMUX_AT(2), m3 = PLANEMUX_AT(3);
  const __m256i m6 = PLANEMUX_AT(6), m7 = PLANEMUX_AT(7), m8 = PLANEMUX_AT(8), m9 = PLANEMUX_AT(9);
  __m256i least = _mm256_min_epu8(_mm256_subs_epu8(m0, m1), _mm256_subs_epu8(m2, m1));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m2, m3));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m0, m3));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m0, PLANEMUX_AT(4)));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m0, PLANEMUX_AT(5)));
#undef PLANEMUX_AT
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m0, m6));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m7, m8));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m9, m8));
  least = _mm256_min_epu8(least, _mm256_subs_epu8(m9, m6));
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())));
}

// Tests the positions whose bit is set in a block's mask; `base` is the block's first position.
inline void tryMasked(const std::uint8_t* m, std::size_t base, std::uint32_t found,
                      const ModeSDemodulator::FrameSink& sink) {
  // Clears the lowest set bit each round, which keeps finds in ascending order: a mask of binary
  // 10100 tries base + 2, then base + 4.
  for (; found != 0; found &= found - 1) {
    const std::size_t position = base + static_cast<std::size_t>(std::countr_zero(found));
    tryFrame(m + position, position, sink);
  }
}

// Covers positions [0, end) 32 at a time and answers the first position left for the scalar
// tail. Compiled for AVX2 as a whole, so that the mask is inlined.
__attribute__((target("avx2"))) std::size_t scanAvx2(const std::uint8_t* m, std::size_t end,
                                                     const ModeSDemodulator::FrameSink& sink) {
  std::size_t j = 0;
  // With end = 100 the blocks start at 0, 32 and 64, and 96 is returned. The loads reach 9 samples
  // past a block, still inside the buffer because 240 pairs follow `end`.
  for (; j + 32 <= end; j += 32) tryMasked(m, j, shapeMask32(m + j), sink);
  return j;
}

// The run-time check keeps AVX2 instructions off processors that lack them. Returning 0 means no
// position has been covered yet.
std::size_t scanVectors(const std::uint8_t* m, std::size_t end, const ModeSDemodulator::FrameSink& sink) {
  // Without AVX2 the scalar tests, cheapest first, take every position.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? scanAvx2(m, end, sink) : 0;
}
#else
std::size_t scanVectors(const std::uint8_t*, std::size_t, const ModeSDemodulator::FrameSink&) { return 0; }
#endif

// Masking with 7 keeps the index inside the eight entries for any `fs`.
const char* statusText(std::int32_t fs) {
  static constexpr const char* texts[] = {"Airborne",
                                          "On the grond",
                                          "ALERT Airborne",
                                          "ALERT On the ground",
                                          "ALERT Special position ID",
                                          "Special position ID",
                                          "",
                                          ""};
  return texts[fs & 7];
}

}  // namespace

// The largest distance, at (255, 255), is about 181.02 and rounds to 181, which is why the table
// can store bytes.
std::int32_t ModeSDemodulator::magnitude(std::uint8_t i, std::uint8_t q) {
  const double di = static_cast<double>(i) - 127.0;
  const double dq = static_cast<double>(q) - 127.0;
  return static_cast<std::int32_t>(std::sqrt(di * di + dq * dq) + 0.5);
}

void ModeSDemodulator::scan(const std::uint8_t* data, std::size_t length, const FrameSink& sink) {
  const std::size_t n = length / 2;
  // Must precede the subtraction below, which is unsigned and would wrap for a short buffer.
  if (n <= FRAME_PAIRS) return;
  auto pairMagnitudes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
  magnitudes(data, n, pairMagnitudes.get());
  const std::uint8_t* m = pairMagnitudes.get();
  const std::size_t end = n - FRAME_PAIRS;
  // Continues where the vector blocks stopped, so no position is tested twice or skipped.
  for (std::size_t j = scanVectors(m, end, sink); j < end; ++j) {
    if (preambleShape(m + j)) tryFrame(m + j, j, sink);
  }
}

void ModeSDemodulator::referenceScan(const std::uint8_t* data, std::size_t length, const FrameSink& sink) {
  const std::size_t n = length / 2;
  std::vector<std::int32_t> pairMagnitudes(n);
  for (std::size_t k = 0; k < n; ++k) pairMagnitudes[k] = magnitude(data[2 * k], data[2 * k + 1]);
  // Adding on the left instead of subtracting on the right lets short input end the loop at once
  // without wrapping.
  for (std::size_t j = 0; j + FRAME_PAIRS < n; ++j) {
    const std::int32_t* m = pairMagnitudes.data() + j;
    if (!(m[0] > m[1] && m[1] < m[2] && m[2] > m[3] && m[3] < m[0] && m[4] < m[0] && m[5] < m[0] && m[6] < m[0] &&
          m[7] > m[8] && m[8] < m[9] && m[9] > m[6])) {
      continue;
    }
    const std::int32_t high = (m[0] + m[2] + m[7] + m[9]) / 6;
    if (!(m[4] < high && m[5] < high)) continue;
    if (!(m[11] < high && m[12] < high && m[13] < high && m[14] < high)) continue;
    std::array<std::int32_t, LONG_BITS> bits{};
    bool decided = true;
    for (std::size_t i = 0; i < LONG_BITS && decided; ++i) {
      const std::int32_t a = m[16 + 2 * i];
      const std::int32_t b = m[17 + 2 * i];
      if (a > b) {
        bits[i] = 1;
      } else if (a < b) {
        bits[i] = 0;
      } else if (i < SHORT_BITS) {
        decided = false;
      } else {
        bits[i] = 2;
      }
    }
    if (!decided) continue;
    Frame values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
      // Multiplying by the weight lets an undecided 2 carry into the next higher place, as the
      // shifted sum in tryFrame does.
      for (std::size_t t = 0; t < 8; ++t) values[k] += bits[8 * k + t] * (1 << (7 - t));
    }
    const std::int32_t df = values[0] >> 3;
    const std::size_t count = df >= 16 ? 14 : 7;
    sink(static_cast<std::int32_t>(j), std::span<std::int32_t>(values.data(), count));
  }
}

// `fs` affects only formats 4, 5, 20 and 21.
std::string ModeSDemodulator::GetNameByDF(std::int32_t df, std::int32_t fs) {
  switch (df) {
    case 0: return "Short Air Surveillance";
    case 4: return std::string("Altitude ") + "Reply " + statusText(fs);
    case 5: return std::string("Identity ") + "Reply " + statusText(fs);
    case 11: return "All Call Reply";
    case 16: return "Long Air Surveillance";
    case 17: return "ADS-B message";
    case 20: return std::string("Altitude ") + "Request " + statusText(fs);
    case 21: return std::string("Identity ") + "Request " + statusText(fs);
    case 22: return "Military";
    case 24: return "Comm-C ELM";
    default: return "?";
  }
}

// Needs a non-empty frame, as the first value supplies both numbers: 0x8D gives format 17 and `fs`
// 5. Two hex digits are a minimum width, so a value of 510 prints as 1FE.
std::string ModeSDemodulator::foundText(std::int32_t position, std::span<const std::int32_t> frame) {
  const std::int32_t df = frame[0] >> 3;
  const std::int32_t fs = frame[0] & 7;
  std::string text = fmt::format("FOUND[{}]: {{{}:{}:{}}} ", position, df, fs, GetNameByDF(df, fs));
  for (const std::int32_t value : frame) text += fmt::format("{:02X} ", value);
  return text;
}

}  // namespace planemux
