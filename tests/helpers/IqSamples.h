#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace planemux::testing {

using Bytes = std::vector<std::uint8_t>;

// Two frames of 4D2023 as heard in modes1.bin: an airborne position (DF 17) and an all-call reply (DF 11).
inline const std::vector<std::uint8_t> kAirbornePosition = {0x8D, 0x4D, 0x20, 0x23, 0x58, 0x7F, 0x34,
                                                            0x5E, 0x35, 0x83, 0x7E, 0x22, 0x18, 0xB2};
inline const std::vector<std::uint8_t> kAllCallReply = {0x5D, 0x4D, 0x20, 0x23, 0x7F, 0x2D, 0x9A};

// The bytes of a file of /work/shared/testdata (PLANEMUX_TESTDATA_DIR); fails the test when absent.
Bytes testData(const std::string& name);

// Uniform random bytes: I/Q noise at full scale.
Bytes noise(std::uint32_t seed, std::size_t length);

// Clean I/Q samples of one transmission: the preamble, then two samples per bit (high then
// low for 1, low then high for 0); bits listed in `undecided` get two equal samples. I carries
// the amplitude, Q stays at 127, so a sample's magnitude is its amplitude.
Bytes transmission(const std::vector<std::uint8_t>& frame, const std::vector<int>& undecided = {},
                   std::uint8_t amplitude = 100);

// 127/127 pairs: magnitude 0.
Bytes silence(std::size_t pairs);

}  // namespace planemux::testing
