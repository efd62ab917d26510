#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace planemux {

// Turns the reads of one rtl_tcp sample stream into chunks that the demodulator can take in
// any order and still scan every sample position exactly once:
// - a chunk holds whole I/Q pairs only; an odd byte left by a read waits for the next read, so
//   I stays I and Q stays Q whatever the read sizes;
// - a chunk starts with the last 240 pairs of the stream before it (all of the stream while it
//   is shorter), the pairs whose positions the previous chunk could not test.
// Used by the reader thread alone.
class SampleChunker {
 public:
  static constexpr std::size_t OVERLAP_BYTES = 480;  // 240 pairs: one long frame with its preamble

  // A new stream (a new connection): nothing is carried over.
  void Reset();
  // The chunk for `count` bytes just read; empty when they complete no new pair.
  std::vector<std::uint8_t> Next(const std::uint8_t* bytes, std::size_t count);

 private:
  std::vector<std::uint8_t> tail_;  // the last whole pairs of the stream, at most OVERLAP_BYTES
  bool hasCarry_ = false;
  std::uint8_t carry_ = 0;  // the I byte of a pair whose Q byte has not arrived
};

}  // namespace planemux
