#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace planemux {

// The 1090 MHz scan behind ADSB1090, kept apart from it so that what the scan finds can be
// checked without a Mode S decoder or an aircraft table.
//
// Input: unsigned 8-bit I/Q pairs, I first, 127 as zero; an odd last byte is ignored. For n
// pairs, every position j < n - 240 is tested (a long frame with its preamble spans 240 pairs),
// so a caller that wants every position of a stream scanned prefixes each chunk with the last
// 240 pairs of the one before:
//
//     stream   ... |<------ chunk k ------->|<------ chunk k+1 ------>| ...
//     chunk k+1 =           |<-240 pairs->|+ new pairs of chunk k+1
//     scanned in k+1:       ^ first position        last 240 pairs: next chunk's prefix
//
// A frame holds 7 or 14 values, each 0..255, or up to 510 where an undecided bit (its two
// samples equal, possible from bit 56 on) counts double its weight.
//
// Every function is re-entrant: all working state lives in the call.
class ModeSDemodulator {
 public:
  static constexpr std::size_t FRAME_PAIRS = 240;  // 8 us preamble + 112 us of data, 2 pairs per us
  static constexpr std::size_t LONG_BITS = 112;
  static constexpr std::size_t SHORT_BITS = 56;

  // Called for every frame found, in ascending position order; `position` is the pair index of
  // the first preamble sample. The frame may be changed by the sink.
  using FrameSink = std::function<void(std::int32_t position, std::span<std::int32_t> frame)>;

  // The fast scan: table magnitudes and vector preamble tests. Finds exactly what referenceScan finds.
  static void scan(const std::uint8_t* data, std::size_t length, const FrameSink& sink);
  // The plain definition: square roots and the tests one by one, in their defined order.
  static void referenceScan(const std::uint8_t* data, std::size_t length, const FrameSink& sink);

  // Rounded magnitude of one pair, 0..181, from the square root.
  static std::int32_t magnitude(std::uint8_t i, std::uint8_t q);

  // Label of a downlink format in the debug text; `fs` is the three low bits of the first byte.
  static std::string GetNameByDF(std::int32_t df, std::int32_t fs);
  // The debug text of one find, up to the line end: "FOUND[j]: {df:fs:label} " and "%02X " per value.
  static std::string foundText(std::int32_t position, std::span<const std::int32_t> frame);
};

}  // namespace planemux
