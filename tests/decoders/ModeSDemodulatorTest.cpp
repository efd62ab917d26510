/*
 * Turns synthetic and recorded I/Q bytes into lists of found frames and compares them with the
 * reference scan or with the frames that were put into the signal. Signals are glued together from
 * silence, transmissions and noise, and positions count sample pairs, two bytes each, from the
 * start of the buffer. The comparisons with the reference cover breadth; the tests with fixed
 * signals pin single rules, such as where a scan ends, what equal samples do and how long a frame
 * is. The last tests check the text made from a found frame.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "decoders/ModeSDemodulator.h"
#include "helpers/CaseName.h"
#include "helpers/IqSamples.h"

namespace planemux {
namespace {

using testing::Bytes;

// One frame as the scan handed it over. The values are wider than a byte because an undecided bit
// counts double, so a value can reach 0x1FE. The defaulted comparison lets whole lists be
// compared, including their order and any duplicates.
struct Found {
  std::int32_t position;
  std::vector<std::int32_t> values;
  bool operator==(const Found&) const = default;
};

// Copies each frame inside the callback, so the result does not depend on how long the memory
// behind the span stays valid. The length may be smaller than the buffer, which the prefix tests
// use.
std::vector<Found> scan(const Bytes& bytes, std::size_t length) {
  std::vector<Found> found;
  ModeSDemodulator::scan(bytes.data(), length, [&](std::int32_t position, std::span<std::int32_t> frame) {
    found.push_back({position, {frame.begin(), frame.end()}});
  });
  return found;
}
std::vector<Found> scan(const Bytes& bytes) { return scan(bytes, bytes.size()); }

// Collects in the same form as scan, so that the two results can be compared directly.
std::vector<Found> reference(const Bytes& bytes) {
  std::vector<Found> found;
  ModeSDemodulator::referenceScan(bytes.data(), bytes.size(),
                                  [&](std::int32_t position, std::span<std::int32_t> frame) {
                                    found.push_back({position, {frame.begin(), frame.end()}});
                                  });
  return found;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The long frame has 14 values and takes 240 pairs on air, the short one 7 values and 128 pairs.
// The cases with undecided bits further down rely on value 7 of the long frame being 0x5E.
const auto& kLong = testing::kAirbornePosition;
const auto& kShort = testing::kAllCallReply;

// Widens the bytes to the type the scan hands on, since vectors of different element types can't
// be compared.
std::vector<std::int32_t> values(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A magnitude is the distance of the pair from the centre 127/127, rounded to the nearest whole
// number. The range is lopsided: 0 lies 127 below the centre and 255 lies 128 above it, so the
// corners give 180 (179.6) and 181 (181.02).
TEST(ModeSDemodulatorTest, MagnitudesRoundHalvesUp) {
  EXPECT_EQ(ModeSDemodulator::magnitude(127, 127), 0);
  EXPECT_EQ(ModeSDemodulator::magnitude(255, 127), 128);
  EXPECT_EQ(ModeSDemodulator::magnitude(0, 0), 180);
  EXPECT_EQ(ModeSDemodulator::magnitude(255, 255), 181);
  EXPECT_EQ(ModeSDemodulator::magnitude(128, 128), 1);            // sqrt(2) = 1.41
  EXPECT_EQ(ModeSDemodulator::magnitude(129, 128), 2);            // sqrt(5) = 2.24
  EXPECT_EQ(ModeSDemodulator::magnitude(130, 130), 4);            // sqrt(18) = 4.24
  EXPECT_EQ(ModeSDemodulator::magnitude(133, 133), 8);            // sqrt(72) = 8.49
  EXPECT_EQ(ModeSDemodulator::magnitude(127 + 12, 127 + 2), 12);  // sqrt(148) = 12.17
}

TEST(ModeSDemodulatorTest, FastScanFindsExactlyTheReferenceFramesInTheRecording) {
  const Bytes recording = testing::testData("modes1.bin");
  const auto expected = reference(recording);
  // Keeps the comparison below meaningful, as two empty lists would be equal too.
  EXPECT_GT(expected.size(), 200u);
  EXPECT_EQ(scan(recording), expected);
}

TEST(ModeSDemodulatorTest, FastScanFindsExactlyTheReferenceFramesInNoise) {
  // Full-scale noise, quiet noise (many equal neighbours and undecided bits) and odd lengths.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    // Even seeds give an odd number of bytes, for example 400035 for seed 2, and odd seeds an even
    // one.
    Bytes bytes = testing::noise(seed, 400'001 + seed * 17);
    if (seed % 2 == 0) {
      // Squeezes the samples into 125 to 130, close to the centre. Magnitudes then lie between 0
      // and 4, so neighbours are often equal.
      for (auto& value : bytes) value = static_cast<std::uint8_t>(125 + value % 6);
    }
    EXPECT_EQ(scan(bytes), reference(bytes)) << "seed " << seed;
  }
}

TEST(ModeSDemodulatorTest, FastScanMatchesTheReferenceAtEveryShortLength) {
  // Lengths around the 240-pair span and the vector block sizes, with frames near the end.
  const Bytes signal = concat({testing::silence(3), testing::transmission(kLong), testing::silence(2),
                               testing::transmission(kShort), testing::silence(3), testing::noise(9, 200)});
  // Goes up byte by byte from 0, so empty buffers and half pairs are covered as well.
  for (std::size_t length = 0; length <= signal.size(); ++length) {
    // Each prefix gets a buffer of its own, so the signal's next bytes do not lie behind the cut
    // where a scan running too far would find them.
    const Bytes cut(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(scan(cut), reference(cut)) << "length " << length;
  }
}

// Mode S parity of a long frame's first 88 bits, bit by bit (generator 0x1FFF409).
std::uint32_t parity88(const std::vector<std::int32_t>& frame) {
  std::uint32_t remainder = 0;
  // The 24 extra rounds shift in zeros, which pushes the last message bits through the division.
  for (int bit = 0; bit < 88 + 24; ++bit) {
    // Bits are taken from the top of each value: bit 9 is in value 1, shifted right by 6. Anything
    // above the low eight bits of a value is not seen.
    const std::uint32_t in = bit < 88 ? (static_cast<std::uint32_t>(frame[bit / 8]) >> (7 - bit % 8)) & 1 : 0;
    remainder = (remainder << 1) | in;
    // The generator's own top bit is bit 24, so the XOR clears it and the remainder stays within
    // 24 bits.
    if (remainder & 0x1000000) remainder ^= 0x1FFF409;
  }
  return remainder;
}

TEST(ModeSDemodulatorTest, FindsTheAircraftOfTheRecording) {
  const auto found = scan(testing::testData("modes1.bin"));
  std::map<std::int32_t, int> byDf;
  int validAdsb = 0;
  for (const auto& frame : found) {
    // Bits below 56 have to be decided for a frame to be found, so the first value is a plain byte
    // and its top five bits are the format.
    const std::int32_t df = frame.values[0] >> 3;
    ++byDf[df];
    EXPECT_EQ(frame.values.size(), df >= 16 ? 14u : 7u);
    if (df != 17) continue;
    const auto ap = static_cast<std::uint32_t>(frame.values[11] << 16 | frame.values[12] << 8 | frame.values[13]);
    // Frames damaged on air are left out of the address check. Of the 147 DF 17 frames counted
    // below, 140 pass, and each of these must carry the same address.
    if (parity88(frame.values) != ap) continue;
    ++validAdsb;
    EXPECT_EQ(frame.values[1] << 16 | frame.values[2] << 8 | frame.values[3], 0x4D2023);
  }
  EXPECT_EQ(validAdsb, 140);
  EXPECT_EQ(byDf,
            (std::map<std::int32_t, int>{{0, 10}, {4, 4}, {5, 9}, {11, 76}, {17, 147}, {19, 1}, {20, 13}, {21, 6}}));
}

TEST(ModeSDemodulatorTest, ScanGoesOnInsideAFrameJustFound) {
  // A second reply starting 130 pairs after the first, inside the first one's 240 pairs.
  const Bytes signal = concat({testing::silence(5), testing::transmission(kShort), testing::silence(2),
                               testing::transmission(kShort), testing::silence(240)});
  // The second start is 5 + 128 + 2 = 135. The 240 pairs of silence at the end keep it inside the
  // scanned range, as the signal has 503 pairs and positions below 263 are tried.
  EXPECT_EQ(scan(signal), (std::vector<Found>{{5, values(kShort)}, {135, values(kShort)}}));
}

struct EndCase {
  const char* name;
  std::size_t pairs;     // chunk length in pairs
  std::size_t position;  // where the transmission starts
  bool found;
};

class ChunkEndTest : public ::testing::TestWithParam<EndCase> {};

// A position is tried if it is smaller than pairs - 240. The transmission itself needs 240 pairs,
// so one that ends exactly with the chunk is still not found.
TEST_P(ChunkEndTest, OnlyPositionsBeforeTheLast240PairsAreScanned) {
  const auto [name, pairs, position, expected] = GetParam();
  Bytes chunk = concat({testing::silence(position), testing::transmission(kLong)});
  // Pads with the centre value, which has magnitude 0, or cuts the transmission off if it reaches
  // beyond the chunk.
  chunk.resize(2 * pairs, 127);
  const auto found = scan(chunk);
  ASSERT_EQ(found.size(), expected ? 1u : 0u);
  if (expected) {
    EXPECT_EQ(found[0], (Found{static_cast<std::int32_t>(position), values(kLong)}));
  }
}

// With 500 pairs the limit is 260: a start at 259 is found, one at 260 is not although it fits,
// and one at 270 would need 510 pairs.
INSTANTIATE_TEST_SUITE_P(Lengths, ChunkEndTest,
                         ::testing::Values(EndCase{"FitsExactly", 240, 0, false},  // but n - 240 = 0
                                           EndCase{"OnePosition", 241, 0, true},
                                           EndCase{"LastScannedPosition", 500, 259, true},
                                           EndCase{"StartsInTheLast240Pairs", 500, 260, false},
                                           EndCase{"CutByTheChunkEnd", 500, 270, false},
                                           EndCase{"NearTheStart", 1000, 3, true}),
                         testing::CaseName());

TEST(ModeSDemodulatorTest, ChunksOf240To481BytesHaveNoScanPosition) {
  // The transmission alone is 240 pairs: every prefix up to 481 bytes (240 pairs) finds nothing.
  const Bytes chunk = concat({testing::transmission(kLong), testing::silence(10)});
  for (std::size_t length : {239u, 240u, 300u, 480u, 481u}) EXPECT_TRUE(scan(chunk, length).empty()) << length;
  // 482 bytes are 241 pairs, which leaves position 0 as the one to try.
  EXPECT_EQ(scan(chunk, 482).size(), 1u);
}

TEST(ModeSDemodulatorTest, AnOddLastByteIsIgnored) {
  Bytes chunk = concat({testing::silence(1), testing::transmission(kLong), testing::silence(1)});
  // Makes 485 bytes, that is 242 pairs and half of another one. The frame must still be found
  // once, at position 1.
  chunk.push_back(0);
  EXPECT_EQ(scan(chunk), (std::vector<Found>{{1, values(kLong)}}));
}

// A transmission in which the two samples of the listed bits are equal, so that neither 0 nor 1
// can be read from them.
struct UndecidedCase {
  const char* name;
  std::vector<std::uint8_t> frame;
  std::vector<int> undecided;
  bool found;
  std::map<std::size_t, std::int32_t> changed;  // value index -> value handed on
};

class UndecidedBitTest : public ::testing::TestWithParam<UndecidedCase> {};

// An undecided bit adds twice its weight instead of its weight or nothing. The values in the rows
// are sums, not bit patterns: with bits 62 and 63 undecided, 0x5E becomes 94 - 2 + 4 + 2 = 98.
TEST_P(UndecidedBitTest, EqualSamplesGiveUpBelowBit56AndCountDoubleFromIt) {
  const auto& c = GetParam();
  const auto found =
      scan(concat({testing::silence(2), testing::transmission(c.frame, c.undecided), testing::silence(250)}));
  ASSERT_EQ(found.size(), c.found ? 1u : 0u);
  if (!c.found) return;
  auto expected = values(c.frame);
  // Entries replace the value sent; those not listed must arrive unchanged.
  for (const auto& [index, value] : c.changed) expected[index] = value;
  EXPECT_EQ(found[0], (Found{2, expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Bits, UndecidedBitTest,
    ::testing::Values(UndecidedCase{"Bit0", kLong, {0}, false, {}}, UndecidedCase{"Bit30", kLong, {30}, false, {}},
                      UndecidedCase{"Bit55", kLong, {55}, false, {}},
                      // bit 56 is the top bit of value 7 (0x5E has it clear): 0x5E + 2 * 0x80
                      UndecidedCase{"Bit56", kLong, {56}, true, {{7, 0x5E + 0x100}}},
                      // bit 62 set in 0x5E: 0x5E - 0x02 + 2 * 0x02; bit 63 clear: + 2 * 0x01
                      UndecidedCase{"Bits62And63", kLong, {62, 63}, true, {{7, 0x5E + 0x02 + 0x02}}},
                      // every bit of the last value undecided: 2 * 0xFF
                      UndecidedCase{"LastValue", kLong, {104, 105, 106, 107, 108, 109, 110, 111}, true, {{13, 0x1FE}}},
                      UndecidedCase{"ShortFrameBit20", kShort, {20}, false, {}},
                      // a short frame ends at bit 56: the undecided bits after it are not handed on
                      UndecidedCase{"ShortFrameEnd", kShort, {}, true, {}}),
    testing::CaseName());

struct LengthCase {
  const char* name;
  std::uint8_t first;
  std::size_t values;
};

class FrameLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Replacing the first byte leaves the parity wrong for the new format, yet the frame is found, so
// the scan itself does not judge parity. All 14 values are sent for each row, and the short
// formats hand on just the first 7.
TEST_P(FrameLengthTest, LongFormatsFromDf16) {
  auto frame = kLong;
  frame[0] = GetParam().first;
  const auto found = scan(concat({testing::silence(1), testing::transmission(frame), testing::silence(1)}));
  ASSERT_EQ(found.size(), 1u);
  // Kept in one variable because both iterators below must come from the same vector.
  const auto& expected = values(frame);
  EXPECT_EQ(found[0].values, std::vector<std::int32_t>(expected.begin(), expected.begin() + GetParam().values));
}

// The length changes between 0x7F, whose top five bits are 15, and 0x80, where they are 16.
INSTANTIATE_TEST_SUITE_P(Formats, FrameLengthTest,
                         ::testing::Values(LengthCase{"Df0", 0x02, 7}, LengthCase{"Df4", 0x20, 7},
                                           LengthCase{"Df11", 0x5D, 7}, LengthCase{"Df15UndefinedShort", 0x7F, 7},
                                           LengthCase{"Df16", 0x80, 14}, LengthCase{"Df17", 0x8D, 14},
                                           LengthCase{"Df18", 0x90, 14}, LengthCase{"Df21", 0xA8, 14},
                                           LengthCase{"Df24", 0xC1, 14}, LengthCase{"Df31", 0xFF, 14}),
                         testing::CaseName());

struct NameCase {
  const char* name;
  std::int32_t df;
  std::int32_t fs;
  const char* label;
};

class NameByDfTest : public ::testing::TestWithParam<NameCase> {};

// Labels are compared character by character, so the space that ends "Altitude Request " and
// "Identity Request " is part of the expectation.
TEST_P(NameByDfTest, Labels) {
  EXPECT_EQ(ModeSDemodulator::GetNameByDF(GetParam().df, GetParam().fs), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NameByDfTest,
    ::testing::Values(NameCase{"Df0Fs3", 0, 3, "Short Air Surveillance"},
                      NameCase{"Df4Fs0", 4, 0, "Altitude Reply Airborne"},
                      NameCase{"Df4Fs1", 4, 1, "Altitude Reply On the grond"},
                      NameCase{"Df5Fs2", 5, 2, "Identity Reply ALERT Airborne"},
                      NameCase{"Df5Fs3", 5, 3, "Identity Reply ALERT On the ground"},
                      NameCase{"Df20Fs4", 20, 4, "Altitude Request ALERT Special position ID"},
                      NameCase{"Df21Fs5", 21, 5, "Identity Request Special position ID"},
                      NameCase{"Df20Fs6", 20, 6, "Altitude Request "}, NameCase{"Df21Fs7", 21, 7, "Identity Request "},
                      NameCase{"Df11", 11, 5, "All Call Reply"}, NameCase{"Df16", 16, 0, "Long Air Surveillance"},
                      NameCase{"Df17", 17, 5, "ADS-B message"}, NameCase{"Df18Unnamed", 18, 0, "?"},
                      NameCase{"Df22", 22, 0, "Military"}, NameCase{"Df24", 24, 1, "Comm-C ELM"},
                      NameCase{"Df25Unnamed", 25, 0, "?"}, NameCase{"Df1Unnamed", 1, 0, "?"}),
    testing::CaseName());

// The braces hold format, low three bits of the first value and label: 0x8D gives 17 and 5, 0x20
// gives 4 and 0. Values are upper-case hexadecimal with at least two digits and a space after
// each, so 0x1FE takes three digits and the text ends in a space.
TEST(ModeSDemodulatorTest, FoundTextFormat) {
  const std::vector<std::int32_t> adsb = {0x8D, 0x4D, 0x20, 0x23, 0x58, 0x7F, 0x34,
                                          0x5E, 0x35, 0x83, 0x7E, 0x22, 0x18, 0x1FE};
  EXPECT_EQ(ModeSDemodulator::foundText(1234, adsb),
            "FOUND[1234]: {17:5:ADS-B message} 8D 4D 20 23 58 7F 34 5E 35 83 7E 22 18 1FE ");
  const std::vector<std::int32_t> reply = {0x20, 0x00, 0x05, 0x0A, 0x01, 0x02, 0x03};
  EXPECT_EQ(ModeSDemodulator::foundText(0, reply), "FOUND[0]: {4:0:Altitude Reply Airborne} 20 00 05 0A 01 02 03 ");
}

}  // namespace
}  // namespace planemux
