/*
 * Checks the decoders that turn the fields of a Mode S frame into altitude, identity, callsign,
 * position and velocity events. Most tests build a frame, from hex or by writing bit ranges into a
 * template, pass it with a fixed time to one decoder and compare the event. Frame bits are
 * numbered from 1 and ranges include both ends, so bit 41 is the top bit of value 5. The frames
 * made from templates keep zero parity bytes, since the decoders read fields without checking
 * parity. A missing event means that the frame holds no usable information or is too short.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "decoders/ModeSFields.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ModeSFrames.h"

namespace planemux {
namespace {

using testing::frameFromHex;
using testing::setBits;
using Frame = std::vector<std::int32_t>;
using Unit = AltitudeEvent::UNITS;

// One fixed time for the events; the altitude and speed tests read it back. It does not fit in 32
// bits, so a narrowed copy would be noticed.
constexpr std::int64_t NOW = 1'700'000'000'123;

// ---- AC13 altitude (DF 4 layout: bits 20-32, M = bit 26, Q = bit 28)

struct Ac13Case {
  const char* name;
  std::int32_t m2, m3;
  std::int32_t altitude;
  Unit unit;
};

class Ac13Altitude : public ::testing::TestWithParam<Ac13Case> {};

TEST_P(Ac13Altitude, Decodes) {
  const auto& c = GetParam();
  const Frame frame = {0x20, 0x00, c.m2, c.m3, 0, 0, 0};
  const auto event = modes::getAltitudeEvent(frame, NOW);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->altitude, c.altitude);
  EXPECT_EQ(event->unit, c.unit);
  EXPECT_EQ(event->timestamp.load(), NOW);
}

// With Q set, the other eleven bits without M form N, and the altitude is 25 * N - 1000: 0x18,
// 0x38 gives N = 1536 + 16 + 8 = 1560 and 38,000 ft. Bit 25 adds 32 to N, which is 800 ft. Without
// Q the field is a Gillham code, and one that does not decode still yields an event, with altitude
// 0 in feet.
INSTANTIATE_TEST_SUITE_P(Rows, Ac13Altitude,
                         ::testing::Values(Ac13Case{"QBit", 0x18, 0x38, 38000, Unit::UNIT_FEET},  // N = 1560
                                           Ac13Case{"BitsAboveTheFieldIgnored", 0xF8, 0x38, 38000, Unit::UNIT_FEET},
                                           Ac13Case{"Bit25OfWeight32", 0x18, 0xB8, 38800, Unit::UNIT_FEET},
                                           Ac13Case{"QBitWithNZero", 0x00, 0x10, -1000, Unit::UNIT_FEET},
                                           Ac13Case{"MetricNotDecoded", 0x18, 0x78, 0, Unit::UNIT_METERS},
                                           Ac13Case{"MetricWhateverTheRest", 0x1F, 0xFF, 0, Unit::UNIT_METERS},
                                           Ac13Case{"GillhamC2Alone", 0x04, 0x00, -1000, Unit::UNIT_FEET},
                                           Ac13Case{"GillhamC4Alone", 0x01, 0x00, -1200, Unit::UNIT_FEET},
                                           Ac13Case{"GillhamWithoutACBit", 0x00, 0x20, 0, Unit::UNIT_FEET},
                                           Ac13Case{"GillhamWithD2", 0x04, 0x04, 0, Unit::UNIT_FEET},
                                           Ac13Case{"GillhamC1AndC4", 0x11, 0x00, 0,
                                                    Unit::UNIT_FEET}),  // no such hundred
                         testing::CaseName());

// ---- Gillham layout and ModeAToModeC

struct LayoutCase {
  const char* name;
  std::int32_t field;
  std::int32_t layout;
};

class Id13Layout : public ::testing::TestWithParam<LayoutCase> {};

// The layout has one hex digit for each of A, B, C and D, in that order, and each digit holds the
// weights 4, 2 and 1. Setting one field bit at a time shows exactly where it lands; X lands
// nowhere.
TEST_P(Id13Layout, PutsEachCodeBitInItsDigit) {
  EXPECT_EQ(modes::decodeID13Field(GetParam().field), GetParam().layout);
}

// Field bits 12..0: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
INSTANTIATE_TEST_SUITE_P(Bits, Id13Layout,
                         ::testing::Values(LayoutCase{"C1", 1 << 12, 0x0010}, LayoutCase{"A1", 1 << 11, 0x1000},
                                           LayoutCase{"C2", 1 << 10, 0x0020}, LayoutCase{"A2", 1 << 9, 0x2000},
                                           LayoutCase{"C4", 1 << 8, 0x0040}, LayoutCase{"A4", 1 << 7, 0x4000},
                                           LayoutCase{"X", 1 << 6, 0x0000}, LayoutCase{"B1", 1 << 5, 0x0100},
                                           LayoutCase{"D1", 1 << 4, 0x0001}, LayoutCase{"B2", 1 << 3, 0x0200},
                                           LayoutCase{"D2", 1 << 2, 0x0002}, LayoutCase{"B4", 1 << 1, 0x0400},
                                           LayoutCase{"D4", 1 << 0, 0x0004}, LayoutCase{"AllBits", 0x1FFF, 0x7777},
                                           LayoutCase{"AboveTheField", 0xE000, 0x0000}),
                         testing::CaseName());

// Fills a table from altitude to code and then walks it. This proves three things: no altitude has
// two codes, none in the range lacks one, and neighbouring altitudes differ in a single bit. Of
// the 1024 combinations 640 decode and the other 384 answer -9999.
TEST(ModeAToModeC, IsAGrayCodeOverEveryHundredFromMinus1200To62700Feet) {
  // Every code of the bits D4, A1-A4, B1-B4, C1-C4 (D1 and D2 clear).
  constexpr std::int32_t BITS[] = {0x0004, 0x1000, 0x2000, 0x4000, 0x0100, 0x0200, 0x0400, 0x0010, 0x0020, 0x0040};
  // The index is the altitude in hundreds of feet plus 12, so -12 goes to slot 0 and 627 to slot
  // 639. -1 marks a slot without a code.
  std::vector<std::int32_t> codeOf(628 + 12 + 1, -1);
  for (std::int32_t combination = 0; combination < (1 << 10); ++combination) {
    std::int32_t code = 0;
    for (int b = 0; b < 10; ++b) {
      // Bit b of the counter switches on BITS[b], so counting to 1024 visits each combination
      // once.
      if (combination & (1 << b)) code |= BITS[b];
    }
    const std::int32_t hundreds = modes::ModeAToModeC(code);
    if (hundreds == -9999) continue;
    ASSERT_GE(hundreds, -12);
    ASSERT_LE(hundreds, 627);
    ASSERT_EQ(codeOf[static_cast<std::size_t>(hundreds + 12)], -1) << "two codes for " << hundreds;
    codeOf[static_cast<std::size_t>(hundreds + 12)] = code;
  }
  for (std::int32_t hundreds = -12; hundreds <= 627; ++hundreds) {
    ASSERT_NE(codeOf[static_cast<std::size_t>(hundreds + 12)], -1) << "no code for " << hundreds;
    if (hundreds > -12) {  // neighbouring altitudes differ in exactly one bit
      // The XOR leaves the bits in which the codes of this altitude and of the one 100 ft lower
      // differ.
      const auto step =
          codeOf[static_cast<std::size_t>(hundreds + 12)] ^ codeOf[static_cast<std::size_t>(hundreds + 11)];
      ASSERT_EQ(__builtin_popcount(static_cast<unsigned>(step)), 1) << hundreds;
    }
  }
}

struct InvalidCodeCase {
  const char* name;
  std::int32_t code;
};

class ModeAToModeCInvalid : public ::testing::TestWithParam<InvalidCodeCase> {};

TEST_P(ModeAToModeCInvalid, AnswersMinus9999) { EXPECT_EQ(modes::ModeAToModeC(GetParam().code), -9999); }

// C2 alone, 0x0020, is a valid code for -1000 ft. The D1, D2, bit 15 and bit 16 rows each add one
// bit to it, so that bit alone must cause the refusal. 0x1700 has A and B bits but no C bit.
INSTANTIATE_TEST_SUITE_P(Codes, ModeAToModeCInvalid,
                         ::testing::Values(InvalidCodeCase{"Nothing", 0x0000}, InvalidCodeCase{"NoCBit", 0x1700},
                                           InvalidCodeCase{"D1", 0x0021}, InvalidCodeCase{"D2", 0x0022},
                                           InvalidCodeCase{"C1AndC4", 0x0050},   // hundreds count 6
                                           InvalidCodeCase{"AllCBits", 0x0070},  // 7
                                           InvalidCodeCase{"Bit15OutsideTheLayout", 0x8020},
                                           InvalidCodeCase{"Bit16OutsideTheLayout", 0x10020}),
                         testing::CaseName());

// ---- AC12 altitude (DF 17 ME bits 9-20, frame bits 41-52, Q = bit 48)

Frame airbornePosition(std::uint64_t ac12) {
  Frame frame = frameFromHex("8D4840D658000000000000000000");
  setBits(frame, 41, 52, ac12);
  return frame;
}

TEST(Ac12Altitude, DecodesTheQBitVector) {
  // The code is 0xC90. Without Q it gives N = 1600, and 1600 * 25 - 1000 = 39,000 ft.
  const auto event = modes::getAltitudeEvent2(frameFromHex("8D40058B58C901375147EFD09357"), NOW);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->altitude, 39000);
  EXPECT_EQ(event->unit, Unit::UNIT_FEET);
}

// Uses getAltitudeEvent as the model for getAltitudeEvent2 on all 2048 codes with Q clear,
// including those that do not decode.
TEST(Ac12Altitude, GillhamCodesDecodeAsTheAc13CodeWithAZeroMBit) {
  for (std::uint64_t ac12 = 0; ac12 < 4096; ++ac12) {
    if (ac12 & 0x10) continue;  // Q
    // Moves the upper six bits up by one and so opens a zero at M's place, 0x40. For example,
    // 0x200 becomes 0x400, which is C2 alone and -1000 ft in both decoders.
    const std::uint64_t ac13 = ((ac12 & 0xFC0) << 1) | (ac12 & 0x3F);
    const Frame surveillance = {
        0x20, 0x00, static_cast<std::int32_t>(ac13 >> 8), static_cast<std::int32_t>(ac13 & 0xFF), 0, 0, 0};
    const auto expected = modes::getAltitudeEvent(surveillance, NOW);
    const auto event = modes::getAltitudeEvent2(airbornePosition(ac12), NOW);
    ASSERT_EQ(event->altitude, expected->altitude) << ac12;
    ASSERT_EQ(event->unit, Unit::UNIT_FEET);
  }
}

// ---- Identity (DF 5/21 bits 20-32: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4)

struct IdentityCase {
  const char* name;
  std::int32_t m2, m3;
  std::int32_t squawk;
};

class Identity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(Identity, ReadsFourOctalDigits) {
  const Frame frame = {0x28, 0x00, GetParam().m2, GetParam().m3, 0, 0, 0};
  EXPECT_EQ(modes::getIdentityEvent(frame, NOW)->squawk, GetParam().squawk);
}

// In the first row, 0x51 contributes C1 and C4, so C = 5, and 0x6D contributes B1, B2, D2 and D4,
// so B = 3 and D = 6: 0356. Its X bit is set and ignored. The single-bit rows give each bit its
// own decimal weight, so a swapped pair cannot go unnoticed.
INSTANTIATE_TEST_SUITE_P(Rows, Identity,
                         ::testing::Values(IdentityCase{"Df5Vector", 0x51, 0x6D, 356},  // 2A00516D492B80
                                           IdentityCase{"Emergency", 0x0A, 0xAA, 7700},
                                           IdentityCase{"A4", 0x00, 0x80, 4000}, IdentityCase{"A2", 0x02, 0x00, 2000},
                                           IdentityCase{"A1", 0x08, 0x00, 1000}, IdentityCase{"B4", 0x00, 0x02, 400},
                                           IdentityCase{"B2", 0x00, 0x08, 200}, IdentityCase{"B1", 0x00, 0x20, 100},
                                           IdentityCase{"C4", 0x01, 0x00, 40}, IdentityCase{"C2", 0x04, 0x00, 20},
                                           IdentityCase{"C1", 0x10, 0x00, 10}, IdentityCase{"D4", 0x00, 0x01, 4},
                                           IdentityCase{"D2", 0x00, 0x04, 2}, IdentityCase{"D1", 0x00, 0x10, 1},
                                           IdentityCase{"BitsOutsideTheCode", 0xE0, 0x40, 0}),
                         testing::CaseName());

// ---- Callsign (ME bits 9-56, frame bits 41-88, six bits a character)

Frame identification(const std::vector<std::uint64_t>& codes) {
  Frame frame = frameFromHex("8D4840D620000000000000000000");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    setBits(frame, 41 + static_cast<int>(i) * 6, 46 + static_cast<int>(i) * 6, codes[i]);
  }
  return frame;
}

struct CallsignCase {
  const char* name;
  Frame frame;
  const char* callsign;  // nullptr: no event
};

class Callsign : public ::testing::TestWithParam<CallsignCase> {};

TEST_P(Callsign, Decodes) {
  // An absent event and an empty callsign are different results: eight spaces still give an event,
  // with an empty number.
  const auto event = modes::getFlightEvent(GetParam().frame, NOW);
  if (!GetParam().callsign) {
    EXPECT_FALSE(event);
    return;
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->number, GetParam().callsign);
}

// Takes the frame by value, so the caller's frame stays as it is. It can set a value above 255,
// which packing six-bit codes cannot produce.
Frame withValue(Frame frame, std::size_t index, std::int32_t value) {
  frame[index] = value;
  return frame;
}

// Codes 1 to 26 are letters, 48 to 57 digits and 32 a space; the unassigned codes tested read as
// spaces. Spaces are trimmed at both ends but kept inside, so 27, 1, 31, 33, 47, 58, 63, 2 becomes
// A, five spaces, B. The text lies in values 5 to 10: a value above 255 there drops the event,
// while one in value 4 does no harm.
INSTANTIATE_TEST_SUITE_P(
    Rows, Callsign,
    ::testing::Values(
        CallsignCase{"Ezy", frameFromHex("8D406B902015A678D4D220AA4BDA"), "EZY85MH"},
        CallsignCase{"Klm", frameFromHex("8D4840D6202CC371C32CE0576098"), "KLM1023"},
        CallsignCase{"TrailingSpaces", identification({1, 2, 3, 49, 50, 51, 32, 32}), "ABC123"},
        CallsignCase{"LeadingSpaces", identification({32, 32, 1, 2, 3, 49, 50, 51}), "ABC123"},
        CallsignCase{"ZeroInside", identification({1, 2, 0, 49, 50, 51, 32, 32}), "AB 123"},
        CallsignCase{"UnassignedCodes", identification({27, 1, 31, 33, 47, 58, 63, 2}), "A     B"},
        CallsignCase{"AllSpaces", identification({32, 32, 32, 32, 32, 32, 32, 32}), ""},
        CallsignCase{"LastLetterAndDigit", identification({26, 57, 32, 32, 32, 32, 32, 32}), "Z9"},
        CallsignCase{"UndecidedBitInM7", withValue(identification({1, 2, 3, 49, 50, 51, 32, 32}), 7, 256), nullptr},
        CallsignCase{"UndecidedBitInM10", withValue(identification({1, 2, 3, 49, 50, 51, 32, 32}), 10, 300), nullptr},
        CallsignCase{"UndecidedBitBeforeTheText", withValue(identification({1, 2, 3, 49, 50, 51, 32, 32}), 4, 300),
                     "ABC123"},
        CallsignCase{"Short", Frame{0x8D, 0x48, 0x40, 0xD6, 0x20, 0x00, 0x00}, nullptr}),
    testing::CaseName());

// ---- CPR frame fields

TEST(CprFields, ReadTheEvenAndOddVectors) {
  const auto even = modes::getPositionEvent(frameFromHex("8D40058B58C901375147EFD09357"), true, NOW);
  EXPECT_TRUE(even->even);
  EXPECT_EQ(even->latCpr, 39848);
  EXPECT_EQ(even->lonCpr, 83951);
  const auto odd = modes::getPositionEvent(frameFromHex("8D40058B58C904A87F402D3B8C59"), false, NOW);
  EXPECT_FALSE(odd->even);
  EXPECT_EQ(odd->latCpr, 21567);
  EXPECT_EQ(odd->lonCpr, 81965);
}

// The two fields meet inside value 8, between bits 71 and 72. Filling one with ones while the
// other is zero exposes a mask or shift that is off by one bit.
TEST(CprFields, TakeTheFullSeventeenBitsEachSide) {
  Frame frame = frameFromHex("8D4840D658000000000000000000");
  setBits(frame, 55, 71, 0x1FFFF);
  EXPECT_EQ(modes::getPositionEvent(frame, true, NOW)->latCpr, 0x1FFFF);
  EXPECT_EQ(modes::getPositionEvent(frame, true, NOW)->lonCpr, 0);
  setBits(frame, 55, 71, 0);
  setBits(frame, 72, 88, 0x1FFFF);
  EXPECT_EQ(modes::getPositionEvent(frame, true, NOW)->latCpr, 0);
  EXPECT_EQ(modes::getPositionEvent(frame, true, NOW)->lonCpr, 0x1FFFF);
}

// ---- Airborne velocity (ME: 6-8 subtype, 14 Dew, 15-24 Vew, 25 Dns, 26-35 Vns, 37 Svr, 38-46 Vr)

struct GroundVelocity {
  std::uint64_t subtype, ew;
  bool west;
  std::uint64_t ns;
  bool south;
  std::uint64_t vr;
  bool down;
};

// The ME field starts at frame bit 33, so each position here is the ME bit plus 32: subtype bits
// 6-8 become 38-40 and the east-west sign, bit 14, becomes 46.
Frame velocityFrame(const GroundVelocity& v) {
  Frame frame = frameFromHex("8D4840D698000000000000000000");
  setBits(frame, 38, 40, v.subtype);
  setBits(frame, 46, 46, v.west);
  setBits(frame, 47, 56, v.ew);
  setBits(frame, 57, 57, v.south);
  setBits(frame, 58, 67, v.ns);
  setBits(frame, 69, 69, v.down);
  setBits(frame, 70, 78, v.vr);
  return frame;
}

struct VelocityCase {
  const char* name;
  Frame frame;
  double horizontal;
  bool verticalValid;
  double vertical;
  bool headingValid;
  double heading;
};

class GroundSpeed : public ::testing::TestWithParam<VelocityCase> {};

// The square root and the angle are compared with a tolerance. The vertical rate is a whole
// multiple of 64, so it must match exactly.
TEST_P(GroundSpeed, GivesSpeedAndHeading) {
  const auto& c = GetParam();
  const auto events = modes::getVelocityEvents(c.frame, NOW);
  ASSERT_TRUE(events.speed);
  ASSERT_TRUE(events.heading);
  EXPECT_NEAR(events.speed->horizontal, c.horizontal, 1e-9);
  EXPECT_EQ(events.speed->verticalValid, c.verticalValid);
  EXPECT_EQ(events.speed->vertical, c.vertical);
  EXPECT_EQ(events.heading->headingValid, c.headingValid);
  EXPECT_NEAR(events.heading->heading, c.heading, 1e-6);
  EXPECT_EQ(events.speed->timestamp.load(), NOW);
}

// Raw 100 is 99 kt, and raw 1 is a true 0 kt. Subtype 2 counts in steps of 4 kt: (301 - 1) * 4 =
// 1200. A vr of 511 is 510 * 64 = 32,640 ft/min. Headings run clockwise from north. With both
// components at 0 kt the speed is valid but the heading is not, and a vr of 0 only clears
// verticalValid.
INSTANTIATE_TEST_SUITE_P(
    Rows, GroundSpeed,
    ::testing::Values(
        // 8 kt west, 159 kt south, 832 ft/min down.
        VelocityCase{"Vector", frameFromHex("8D485020994409940838175B284F"), std::sqrt(8.0 * 8 + 159.0 * 159), true,
                     -832.0, true, 182.8803775},
        VelocityCase{"ZeroKnots", velocityFrame({1, 1, true, 1, true, 1, false}), 0.0, true, 0.0, false, 0.0},
        VelocityCase{"West", velocityFrame({1, 100, true, 1, false, 0, false}), 99.0, false, 0.0, true, 270.0},
        VelocityCase{"East", velocityFrame({1, 101, false, 1, false, 0, false}), 100.0, false, 0.0, true, 90.0},
        VelocityCase{"South", velocityFrame({1, 1, true, 201, true, 2, false}), 200.0, true, 64.0, true, 180.0},
        VelocityCase{"NorthEast", velocityFrame({1, 301, false, 301, false, 0, false}), 300.0 * std::sqrt(2.0), false,
                     0.0, true, 45.0},
        VelocityCase{"Fastest", velocityFrame({1, 1023, true, 1023, false, 511, true}), 1022.0 * std::sqrt(2.0), true,
                     -32640.0, true, 315.0},
        VelocityCase{"Supersonic", velocityFrame({2, 301, false, 1, false, 0, false}), 1200.0, false, 0.0, true, 90.0},
        VelocityCase{"SupersonicDiagonal", velocityFrame({2, 101, true, 101, true, 0, false}), 400.0 * std::sqrt(2.0),
                     false, 0.0, true, 225.0}),
    testing::CaseName());

struct AirspeedCase {
  const char* name;
  std::uint64_t subtype;
  bool status;
  std::uint64_t headingField;  // ten bits
  double heading;
};

class Airspeed : public ::testing::TestWithParam<AirspeedCase> {};

TEST_P(Airspeed, GivesOnlyAHeading) {
  const auto& c = GetParam();
  // The ground speed fields stay zero here, and the next two lines reuse their bits: the east-west
  // sign is the status and the ten bits after it are the heading.
  Frame frame = velocityFrame({c.subtype, 0, false, 0, false, 0, false});
  setBits(frame, 46, 46, c.status);
  setBits(frame, 47, 56, c.headingField);
  const auto events = modes::getVelocityEvents(frame, NOW);
  EXPECT_FALSE(events.speed);
  ASSERT_TRUE(events.heading);
  EXPECT_EQ(events.heading->headingValid, c.status);
  EXPECT_DOUBLE_EQ(events.heading->heading, c.heading);
}

// Only the top seven of the ten bits count, in steps of 360 / 128 = 2.8125 degrees: 512 >> 3 = 64
// gives 180, and 519 gives the same. With the status clear, the heading is still filled in but
// marked as not valid.
INSTANTIATE_TEST_SUITE_P(Rows, Airspeed,
                         ::testing::Values(AirspeedCase{"South", 3, true, 512, 180.0},
                                           AirspeedCase{"LowBitsDropped", 3, true, 512 + 7, 180.0},
                                           AirspeedCase{"LastStep", 4, true, 1023, 127 * 2.8125},
                                           AirspeedCase{"NotValid", 4, false, 256, 90.0}),
                         testing::CaseName());

// A raw component of 0 is "no information", not 0 kt: without it neither speed nor track is known.
struct NoInformationCase {
  const char* name;
  GroundVelocity velocity;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const NoInformationCase& c, std::ostream* out) { *out << c.name; }

class VelocityWithoutInformation : public ::testing::TestWithParam<NoInformationCase> {};

TEST_P(VelocityWithoutInformation, GivesNoSpeedAndNoHeading) {
  const auto events = modes::getVelocityEvents(velocityFrame(GetParam().velocity), NOW);
  EXPECT_FALSE(events.speed);
  EXPECT_FALSE(events.heading);
}

// One missing component is enough to drop both events. In the NoEastWest and NoNorthSouth rows
// this also discards a vertical rate that is present. A sign bit set beside a raw 0 does not turn
// it into information.
INSTANTIATE_TEST_SUITE_P(
    Rows, VelocityWithoutInformation,
    ::testing::Values(NoInformationCase{"NeitherComponent", {1, 0, false, 0, false, 0, false}},
                      NoInformationCase{"NoEastWest", {1, 0, false, 82, true, 10, false}},
                      NoInformationCase{"NoNorthSouth", {1, 82, true, 0, false, 10, true}},
                      NoInformationCase{"SupersonicNoEastWest", {2, 0, true, 301, false, 0, false}},
                      NoInformationCase{"SupersonicNoNorthSouth", {2, 301, false, 0, true, 0, false}}),
    [](const auto& row) { return std::string(row.param.name); });

class VelocityWithoutEvents : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(VelocityWithoutEvents, OtherSubtypes) {
  // Both components and the vertical rate hold information, so nothing but the subtype can keep
  // the events away.
  const auto events = modes::getVelocityEvents(velocityFrame({GetParam(), 100, false, 100, false, 10, false}), NOW);
  EXPECT_FALSE(events.speed);
  EXPECT_FALSE(events.heading);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, VelocityWithoutEvents, ::testing::Values(0u, 5u, 6u, 7u),
                         testing::NumberName{"Subtype"});

// ---- Short frames never read past their end

TEST(ShortFrames, YieldNoEvents) {
  // Ends before value 3, which holds the low eight bits of both the altitude and the identity
  // field.
  const Frame three = {0x20, 0x00, 0x18};
  EXPECT_FALSE(modes::getAltitudeEvent(three, NOW));
  EXPECT_FALSE(modes::getIdentityEvent(three, NOW));
  const Frame seven = frameFromHex("8D4840D6202CC3");
  // Six values leave out value 6, and with it the low four bits of the 12-bit altitude code.
  EXPECT_FALSE(modes::getAltitudeEvent2(std::span(seven).first(6), NOW));
  EXPECT_FALSE(modes::getPositionEvent(seven, true, NOW));
  EXPECT_FALSE(modes::getVelocityEvents(seven, NOW).heading);
}

}  // namespace
}  // namespace planemux
