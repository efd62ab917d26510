/*
 * Joins the kept overlap, a waiting odd byte and the new bytes into one chunk of whole pairs.
 */
#include "inputs/SampleChunker.h"

#include <algorithm>

namespace planemux {

void SampleChunker::Reset() {
  tail_.clear();
  hasCarry_ = false;
}

std::vector<std::uint8_t> SampleChunker::Next(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return {};
  const std::size_t incoming = count + (hasCarry_ ? 1 : 0);
  // With a waiting byte and 4 new ones, 5 are at hand: 4 go out, 3 of them new, and the last
  // waits.
  const std::size_t whole = incoming & ~std::size_t{1};
  std::vector<std::uint8_t> chunk;
  if (whole > 0) {
    chunk.reserve(tail_.size() + whole);
    chunk.insert(chunk.end(), tail_.begin(), tail_.end());
    if (hasCarry_) chunk.push_back(carry_);
    const std::size_t taken = whole - (hasCarry_ ? 1 : 0);
    chunk.insert(chunk.end(), bytes, bytes + taken);
    // Measured on the chunk with its old overlap, so small reads build the tail up to its limit.
    const std::size_t kept = std::min(chunk.size(), OVERLAP_BYTES);
    tail_.assign(chunk.end() - static_cast<std::ptrdiff_t>(kept), chunk.end());
    hasCarry_ = false;
  }
  if (incoming % 2 == 1) {
    carry_ = bytes[count - 1];
    hasCarry_ = true;
  }
  return chunk;
}

}  // namespace planemux
