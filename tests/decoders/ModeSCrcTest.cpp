/*
 * Checks the Mode S parity calculation, the single-bit repair and the address recovery against
 * slow models that work bit by bit. The parity table is compared with polynomial long division;
 * referenceCRC builds on that table, and the fast CRC and repair must agree with referenceCRC and
 * referenceFix on 20,000 generated frames each. Fixed hex frames add known good and damaged
 * messages. A frame is a vector with one integer per byte, because a value may exceed 255, and its
 * last three values are the parity field (AP).
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoders/ModeS.h"
#include "decoders/ModeSCrc.h"
#include "helpers/CaseName.h"
#include "helpers/ModeSFrames.h"

namespace planemux {
namespace {

using testing::frameFromHex;
using Frame = std::vector<std::int32_t>;

// Parity by long division of the data bits (times x^24) by the generator, one bit at a time.
std::uint32_t divisionParity(const Frame& frame) {
  // The last 24 bits are the parity field. They are fed in as zeros, which is the multiplication
  // by x^24. With only bit 87 set, the remainder is the generator without its top bit, 0xFFF409.
  const int dataBits = static_cast<int>(frame.size()) * 8 - 24;
  std::uint32_t remainder = 0;
  for (int j = 0; j < dataBits + 24; ++j) {
    const bool bit = j < dataBits && (frame[static_cast<std::size_t>(j / 8)] & (0x80 >> (j % 8)));
    remainder = (remainder << 1) | (bit ? 1u : 0u);
    // The generator's own bit 24 cancels the one just shifted in, so the remainder is back within
    // 24 bits before the next shift.
    if (remainder & 0x1000000) remainder ^= modes::GENERATOR;
  }
  return remainder;
}

// The per-bit definition: XOR of T[112 - n·8 + j] over the set bits j, low eight bits of each value.
std::uint32_t referenceCRC(const Frame& frame) {
  const auto& table = modes::parityTable();
  const int n = static_cast<int>(frame.size());
  std::uint32_t crc = 0;
  for (int j = 0; j < n * 8; ++j) {
    if ((frame[static_cast<std::size_t>(j / 8)] & 0xFF) & (0x80 >> (j % 8))) {
      // A short frame uses the end of the table: for n = 7, bit 0 reads entry 56 and the last data
      // bit, 31, reads entry 87, the same entry as bit 87 of a long frame.
      crc ^= table[static_cast<std::size_t>(112 - n * 8 + j)];
    }
  }
  return crc & 0xFFFFFF;
}

// Adds weighted values instead of joining bits, so a value above 255 carries into the byte before
// it: 0x11, 0x134 gives the same sum as 0x12, 0x34. The frame must hold at least three values.
std::int64_t referenceAP(const Frame& frame) {
  const std::size_t n = frame.size();
  return std::int64_t{frame[n - 3]} * 65536 + std::int64_t{frame[n - 2]} * 256 + frame[n - 1];
}

// The per-bit definition of the repair: the first bit whose inversion makes AP equal the CRC.
bool referenceFix(Frame& frame) {
  for (int j = 0; j < static_cast<int>(frame.size()) * 8; ++j) {
    // A fresh copy per bit keeps the trial flips from adding up. The unflipped frame is not tried,
    // so a frame that is already valid reports false.
    Frame copy = frame;
    copy[static_cast<std::size_t>(j / 8)] ^= 0x80 >> (j % 8);
    if (referenceAP(copy) == referenceCRC(copy)) {
      frame = copy;
      return true;
    }
  }
  return false;
}

// Random frames of both lengths: bytes, bytes with undecided-bit values up to 510 anywhere (the
// parity field included), and valid frames with a few bits inverted.
class RandomFrames {
 public:
  Frame next() {
    const std::size_t n = coin(rng_) ? 14 : 7;
    Frame frame(n);
    for (auto& value : frame) value = byte(rng_);
    // Two of the four equally likely kinds reach the default branch, so about half of the frames
    // start out valid.
    switch (kind(rng_)) {
      case 0:  // plain random bytes
        break;
      case 1:  // undecided bits here and there
        for (auto& value : frame) {
          if (byte(rng_) < 48) value += 256;
        }
        break;
      default: {  // valid, then 1 or 2 bits inverted, sometimes with a value above 255 in AP
        testing::sealParity(frame);
        if (coin(rng_) && frame[n - 2] > 0) {  // the same AP, spelled with a value above 255
          // Taking 1 from the middle byte lowers AP by 256 and the last byte gives it back. A
          // middle byte of 0 is passed over because it would turn negative.
          frame[n - 2] -= 1;
          frame[n - 1] += 256;
        }
        // Two flips can land on the same bit and cancel out, which leaves a valid frame. The XOR
        // only touches the low eight bits, so an added 256 survives it.
        const int flips = 1 + static_cast<int>(coin(rng_));
        for (int f = 0; f < flips; ++f) {
          const int j = std::uniform_int_distribution<int>(0, static_cast<int>(n) * 8 - 1)(rng_);
          frame[static_cast<std::size_t>(j / 8)] ^= 0x80 >> (j % 8);
        }
      }
    }
    return frame;
  }

 private:
  // The constant seed makes every RandomFrames object give the same sequence, so the frame index
  // in a failure message can be reproduced.
  std::mt19937 rng_{20261221};
  std::uniform_int_distribution<int> byte{0, 255};
  std::uniform_int_distribution<int> coin{0, 1};
  std::uniform_int_distribution<int> kind{0, 3};
};

TEST(ModeSParityTable, HoldsTheParityOfEachDataBitAndZeroForTheParityField) {
  const auto& table = modes::parityTable();
  for (int k = 0; k < 112; ++k) {
    Frame single(14, 0);
    single[static_cast<std::size_t>(k / 8)] = 0x80 >> (k % 8);
    const std::uint32_t expected = k < 88 ? divisionParity(single) : 0;
    EXPECT_EQ(table[static_cast<std::size_t>(k)], expected) << "bit " << k;
  }
  // The two literals tie the table to fixed numbers; the loop above would also pass if the table
  // and the division shared a wrong generator.
  EXPECT_EQ(table[0], 0x3935EAu);
  EXPECT_EQ(table[87], 0xFFF409u);
}

TEST(ModeSCrc, ByteTableEqualsThePerBitDefinitionOnRandomFrames) {
  RandomFrames frames;
  for (int i = 0; i < 20000; ++i) {
    const Frame frame = frames.next();
    ASSERT_EQ(ModeS::CalculateCRC(frame), referenceCRC(frame)) << "frame " << i;
    Frame bytes = frame;
    for (auto& value : bytes) value &= 0xFF;
    ASSERT_EQ(referenceCRC(frame), divisionParity(bytes)) << "frame " << i;
  }
}

TEST(ModeSCrc, SyndromeRepairEqualsThePerBitDefinitionOnRandomFrames) {
  RandomFrames frames;
  int repaired = 0;
  for (int i = 0; i < 20000; ++i) {
    Frame fast = frames.next();
    // Both repairs start from equal frames and are compared afterwards, so a failed repair that
    // still changed a value would show up too.
    Frame reference = fast;
    const bool expected = referenceFix(reference);
    ASSERT_EQ(ModeS::FixSingleBitError(fast), expected) << "frame " << i;
    ASSERT_EQ(fast, reference) << "frame " << i;
    repaired += expected;
  }
  // About 10,000 of the frames start valid and half of those get a single flip, so roughly 5,000
  // repairs are expected.
  EXPECT_GT(repaired, 4000);  // the mix really exercises the repair
}

struct VectorCase {
  const char* name;
  const char* hex;
  bool parityCorrect;
};

class ModeSPublicParity : public ::testing::TestWithParam<VectorCase> {};

TEST_P(ModeSPublicParity, MatchesTheParityField) {
  const Frame frame = frameFromHex(GetParam().hex);
  EXPECT_EQ(ModeS::CalculateCRC(frame) == static_cast<std::uint32_t>(referenceAP(frame)), GetParam().parityCorrect);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ModeSPublicParity,
                         ::testing::Values(VectorCase{"Ezy85mh", "8D406B902015A678D4D220AA4BDA", true},
                                           VectorCase{"Klm1023", "8D4840D6202CC371C32CE0576098", true},
                                           VectorCase{"EvenPosition", "8D40058B58C901375147EFD09357", true},
                                           VectorCase{"OddPosition", "8D40058B58C904A87F402D3B8C59", true},
                                           VectorCase{"Velocity", "8D485020994409940838175B284F", true},
                                           VectorCase{"DamagedIdentification", "8D4CA251204994B1C36E60A5343D", false}),
                         testing::CaseName());

TEST(ModeSRepair, FlipsExactlyOneBitOfTheDamagedVector) {
  const Frame damaged = frameFromHex("8D4CA251204994B1C36E60A5343D");
  Frame frame = damaged;
  ASSERT_TRUE(ModeS::FixSingleBitError(frame));
  EXPECT_EQ(ModeS::CalculateCRC(frame), static_cast<std::uint32_t>(referenceAP(frame)));
  int differing = 0;
  for (std::size_t i = 0; i < frame.size(); ++i) differing += __builtin_popcount(frame[i] ^ damaged[i]);
  EXPECT_EQ(differing, 1);
}

TEST(ModeSRepair, EveryBitOfBothLengthsIsRepaired) {
  for (const char* hex : {"8D406B902015A678D4D220AA4BDA", "5D4840D6A7DE10"}) {
    Frame good = frameFromHex(hex);
    // Sealing recomputes the parity field, so the starting frame is valid whatever the last three
    // bytes of the literal are.
    testing::sealParity(good);
    for (int j = 0; j < static_cast<int>(good.size()) * 8; ++j) {
      Frame frame = good;
      frame[static_cast<std::size_t>(j / 8)] ^= 0x80 >> (j % 8);
      ASSERT_TRUE(ModeS::FixSingleBitError(frame)) << hex << " bit " << j;
      ASSERT_EQ(frame, good) << hex << " bit " << j;
    }
  }
}

TEST(ModeSRepair, LeavesAValidFrameAndAHopelessOneUnchanged) {
  const Frame valid = frameFromHex("8D406B902015A678D4D220AA4BDA");
  Frame frame = valid;
  // A valid frame has no single bit to invert.
  EXPECT_FALSE(ModeS::FixSingleBitError(frame));
  EXPECT_EQ(frame, valid);

  Frame undecided = valid;
  undecided[0] += 256;  // an AP of 2^24 or more never equals a CRC
  // This value has weight 65536, so 0xAA + 256 lifts AP above 2^24. No single flip brings it back,
  // since flips leave the 256 in place.
  undecided[11] += 256;
  const Frame before = undecided;
  EXPECT_FALSE(ModeS::FixSingleBitError(undecided));
  EXPECT_EQ(undecided, before);
}

TEST(ModeSAddress, RecoversTheAddressOverlaidOnTheParityField) {
  for (const char* hex : {"20001838000000", "A8001EBCAEE57730A80106000000"}) {
    Frame frame = frameFromHex(hex);
    testing::sealParity(frame, 0x4840D6);
    // Taken before CalculateICAO, because that call writes the recovered address over the parity
    // field of the frame it is given.
    const std::uint32_t crc = ModeS::CalculateCRC(frame);
    EXPECT_EQ(ModeS::CalculateICAO(frame), 0x4840D6u) << hex;
    const std::size_t n = frame.size();
    EXPECT_EQ((Frame{frame[n - 3], frame[n - 2], frame[n - 1]}), (Frame{0x48, 0x40, 0xD6}));
    EXPECT_EQ(ModeS::CalculateCRC(frame), crc) << "the parity field does not enter the CRC";
  }
}

TEST(ModeSAddress, UndecidedBitsInTheParityFieldEnterTheAddressAsTheyAre) {
  Frame frame = frameFromHex("20001838000000");
  testing::sealParity(frame, 0x000102);
  frame[5] += 256;  // the parity byte keeps its low eight bits; its weight 256 lands one byte up
  // The sum is 0x102 + 0x10000 = 0x10102.
  EXPECT_EQ(ModeS::CalculateICAO(frame), 0x000102u + 256u * 256u);
}

class ModeSNotAFrame : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ModeSNotAFrame, LengthsOtherThanSevenAndFourteenAreLeftAlone) {
  Frame frame(GetParam(), 0x8D);
  const Frame before = frame;
  EXPECT_EQ(ModeS::CalculateCRC(frame), 0u);
  EXPECT_EQ(ModeS::CalculateICAO(frame), 0u);
  EXPECT_FALSE(ModeS::FixSingleBitError(frame));
  EXPECT_EQ(frame, before);
}

// 0 and 2 are shorter than the parity field itself, 6, 13 and 15 lie next to the accepted lengths,
// and 28 is a multiple of both.
INSTANTIATE_TEST_SUITE_P(Lengths, ModeSNotAFrame, ::testing::Values(0u, 2u, 6u, 13u, 15u, 28u),
                         testing::NumberName{"Bytes"});

}  // namespace
}  // namespace planemux
