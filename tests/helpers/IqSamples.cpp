/*
 * Supplies sample bytes for demodulator tests: recorded files, seeded noise, silence and synthetic
 * transmissions. The synthetic ones are built as a list of levels first and then written as I/Q
 * pairs around the midpoint 127.
 */
#include "helpers/IqSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace planemux::testing {

Bytes testData(const std::string& name) {
  std::ifstream file(std::string(PLANEMUX_TESTDATA_DIR) + "/" + name, std::ios::binary);
  // A missing file fails the test without stopping it; the caller then gets an empty vector.
  EXPECT_TRUE(file) << name << " not found in " << PLANEMUX_TESTDATA_DIR;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes noise(std::uint32_t seed, std::size_t length) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(length);
  for (auto& value : bytes) value = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

Bytes silence(std::size_t pairs) { return Bytes(2 * pairs, 127); }

Bytes transmission(const std::vector<std::uint8_t>& frame, const std::vector<int>& undecided, std::uint8_t amplitude) {
  // The preamble spans 16 samples, with pulses at 0, 2, 7 and 9.
  std::vector<int> levels(16, 0);
  for (int pulse : {0, 2, 7, 9}) levels[pulse] = amplitude;
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    // Bits go out most significant first: 0x8D is sent as 1, 0, 0, 0, 1, 1, 0, 1.
    const bool one = (frame[bit / 8] >> (7 - bit % 8)) & 1;
    if (std::find(undecided.begin(), undecided.end(), static_cast<int>(bit)) != undecided.end()) {
      levels.push_back(amplitude / 2);
      levels.push_back(amplitude / 2);
    } else {
      levels.push_back(one ? amplitude : 0);
      levels.push_back(one ? 0 : amplitude);
    }
  }
  Bytes bytes;
  for (int level : levels) {
    // The sum has to fit a byte, so amplitude may be at most 128; 100 gives 227.
    bytes.push_back(static_cast<std::uint8_t>(127 + level));
    bytes.push_back(127);
  }
  return bytes;
}

}  // namespace planemux::testing
