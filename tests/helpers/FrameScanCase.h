#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Cases for the frame scans of the binary feed decoders: a chunk, the frames it must yield and
// how many bytes the scan must consume (the rest is the tail kept for the next read).
namespace planemux::testing {

using ScanBytes = std::vector<std::uint8_t>;
using ScanFrame = std::vector<std::int32_t>;

inline ScanBytes concat(std::initializer_list<ScanBytes> parts) {
  ScanBytes all;
  for (const ScanBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline ScanFrame values(const ScanBytes& message) { return ScanFrame(message.begin(), message.end()); }

struct ScanCase {
  std::string name;
  ScanBytes chunk;
  std::vector<ScanFrame> frames;
  std::size_t consumed;
};

// Runs `scan(data, length, onFrame)` over the case's chunk and checks frames, their DF and the
// count consumed. The chunk lives in an allocation of exactly its length, so a read past it is a
// sanitizer report.
template <typename Scan>
void expectScan(Scan scan, const ScanCase& c) {
  auto data = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(c.chunk.size(), 1));
  std::copy(c.chunk.begin(), c.chunk.end(), data.get());
  std::vector<ScanFrame> frames;
  std::vector<std::int32_t> dfs;
  std::size_t consumed = scan(data.get(), c.chunk.size(), [&](std::span<std::int32_t> frame, std::int32_t df) {
    frames.emplace_back(frame.begin(), frame.end());
    dfs.push_back(df);
  });
  EXPECT_EQ(frames, c.frames);
  for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(dfs[k], frames[k][0] >> 3);
  EXPECT_EQ(consumed, c.consumed);
}

}  // namespace planemux::testing
