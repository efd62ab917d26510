/*
 * Checks how IsBDS40, IsBDS50 and IsBDS60 tell from the bits of a Comm-B reply whether it holds
 * their register, and which values they read from it. Frames are put together by Mb, which sets
 * single fields in an otherwise empty reply. Each register has a table of cases and one
 * parameterised test that compares the verdict first and the values only for an accepted frame.
 * Many rows start from a frame that would be accepted and change one field, so a rejection points
 * to a single rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders/CommB.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ModeSFrames.h"

namespace planemux {
namespace {

using testing::frameFromHex;
using Frame = std::vector<std::int32_t>;

// A fixed time handed to the decoders, which the BDS 4,0 test reads back from the report.
constexpr std::int64_t NOW = 1'700'000'000'000;

// A DF 20 reply whose MB (bits 33-88) is built field by field, in MB bit numbers 1-56.
class Mb {
 public:
  // MB bit 1 is bit 33 of the frame, hence the offset of 32. Returning the object lets calls be
  // chained, and a field that is not set stays zero.
  Mb& set(int first, int last, std::uint64_t value) {
    testing::setBits(frame_, 32 + first, 32 + last, value);
    return *this;
  }
  Mb& flag(int bit) { return set(bit, bit, 1); }
  // The implicit conversion lets a chain of calls stand directly where a case expects its Frame.
  operator Frame() const { return frame_; }

 private:
  // The first byte, A0, is 10100 000 in binary, and its upper five bits give downlink format 20.
  // The parity bytes stay zero even in rows that are accepted, so these tests do not depend on the
  // parity.
  Frame frame_ = frameFromHex("A000000000000000000000000000");
};

// ---- BDS 4,0: 1 status, 2-13 MCP/FCU altitude; 14, 15-26 FMS altitude; 27, 28-39 pressure - 800 mb;
// 40-47 reserved; 48 mode status, 49 VNAV, 50 altitude hold, 51 approach; 52-53 reserved;
// 54 source status, 55-56 target altitude source.

Mb bds40(std::uint64_t mcp, std::uint64_t pressureTenths) {
  // Sets the two fields an accepted report needs, an altitude and a pressure. The altitude counts
  // in steps of 16 ft, so 100 means 1600 ft. The pressure counts tenths above 800 mb, so 2132
  // means 1013.2 mb.
  return Mb().flag(1).set(2, 13, mcp).flag(27).set(28, 39, pressureTenths);
}

// The expected values default to zero, so a rejected row needs no more than its name, frame and
// verdict.
struct Bds40Case {
  const char* name;
  Frame frame;
  bool accepted;
  std::int32_t mcpAltitude = 0, fmsAltitude = 0;
  float pressure = 0.0f;
  std::int32_t targetAltitudeSource = 0;
  bool vnav = false, altHold = false, approach = false;
};

class Bds40 : public ::testing::TestWithParam<Bds40Case> {};

TEST_P(Bds40, Decides) {
  const auto& c = GetParam();
  const auto report = modes::IsBDS40(c.frame, NOW);
  ASSERT_EQ(report.has_value(), c.accepted);
  // A rejected frame has no report to look into, so the test ends here once the verdict has
  // matched.
  if (!report) return;
  EXPECT_EQ(report->mcpAltitude, c.mcpAltitude);
  EXPECT_EQ(report->fmsAltitude, c.fmsAltitude);
  // Tenths have no exact binary form, so the pressure is compared with a small tolerance.
  EXPECT_FLOAT_EQ(report->pressure, c.pressure);
  EXPECT_EQ(report->targetAltitudeSource, c.targetAltitudeSource);
  EXPECT_EQ(report->mcpVnav, c.vnav);
  EXPECT_EQ(report->mcpAltHold, c.altHold);
  EXPECT_EQ(report->mcpApproach, c.approach);
  EXPECT_EQ(report->timestamp.load(), NOW);
}

// A status bit that is set over a zero value rejects the frame, as in PressureZero, McpZero,
// FmsZero and SourceZero, and so does a reserved bit that is set. Mode bits without their status
// bit 48 are ignored and do not reject. In Vector, MB bits 2-13 hold 1500, which times 16 gives
// 24000 ft. Short has only 7 bytes and has to be turned down despite its status bit.
INSTANTIATE_TEST_SUITE_P(
    Rows, Bds40,
    ::testing::Values(
        Bds40Case{"Vector", frameFromHex("A8001EBCAEE57730A80106DE1344"), true, 24000, 24000, 1013.2f, 2},
        Bds40Case{"McpOnlyWithVnav", bds40(0x7FF, 2132).flag(48).flag(49), true, 32752, 0, 1013.2f, 0, true},
        Bds40Case{"AllModes", bds40(100, 1).flag(48).flag(49).flag(50).flag(51), true, 1600, 0, 800.1f, 0, true, true,
                  true},
        Bds40Case{"ModesWithoutStatus", bds40(100, 1).flag(49).flag(50).flag(51), true, 1600, 0, 800.1f},
        Bds40Case{"FmsOnly", Mb().flag(14).set(15, 26, 4095).flag(27).set(28, 39, 2132), true, 0, 65520, 1013.2f},
        Bds40Case{"HighestPressure", bds40(1, 4095), true, 16, 0, 1209.5f},
        Bds40Case{"PressureZero", bds40(1, 0), false}, Bds40Case{"NoPressure", Mb().flag(1).set(2, 13, 1000), false},
        Bds40Case{"NoAltitude", Mb().flag(27).set(28, 39, 2132), false}, Bds40Case{"McpZero", bds40(0, 2132), false},
        Bds40Case{"FmsZero", bds40(100, 2132).flag(14), false},
        Bds40Case{"SourceZero", bds40(100, 2132).flag(54), false},
        Bds40Case{"Reserved40", bds40(100, 2132).flag(40), false},
        Bds40Case{"Reserved41", bds40(100, 2132).flag(41), false},
        Bds40Case{"Reserved47", bds40(100, 2132).flag(47), false},
        Bds40Case{"Reserved52", bds40(100, 2132).flag(52), false},
        Bds40Case{"Reserved53", bds40(100, 2132).flag(53), false}, Bds40Case{"AllZero", Mb(), false},
        Bds40Case{"Short", Frame{0xA0, 0, 0, 0, 0x80, 0x10, 0}, false}),
    testing::CaseName());

// ---- BDS 5,0: 1 status, 2 sign, 3-11 roll (45/256 deg); 12, 13, 14-23 track (90/512 deg);
// 24, 25-34 ground speed (2 kt); 35, 36, 37-45 track rate (8/256 deg/s); 46, 47-56 true airspeed (2 kt).

Mb bds50(bool rollSign, std::uint64_t roll, std::uint64_t groundSpeedHalf, std::uint64_t trueSpeedHalf) {
  // Sends roll, ground speed and true airspeed, and leaves track angle and track rate unsent, as
  // those two may be missing. Both speeds are given in steps of 2 kt, so 210 means 420 kt.
  return Mb()
      .flag(1)
      .set(2, 2, rollSign)
      .set(3, 11, roll)
      .flag(24)
      .set(25, 34, groundSpeedHalf)
      .flag(46)
      .set(47, 56, trueSpeedHalf);
}

struct Bds50Case {
  const char* name;
  Frame frame;
  bool accepted;
  float rollAngle = 0.0f, trackAngle = 0.0f, trackAngleRate = 0.0f;
  std::int32_t groundSpeed = 0, trueSpeed = 0;
};

class Bds50 : public ::testing::TestWithParam<Bds50Case> {};

TEST_P(Bds50, Decides) {
  const auto& c = GetParam();
  const auto report = modes::IsBDS50(c.frame, NOW);
  ASSERT_EQ(report.has_value(), c.accepted);
  if (!report) return;
  // The angle steps are fractions with a power of two below the line, so the results are exact in
  // a float and can be compared for equality.
  EXPECT_EQ(report->rollAngle, c.rollAngle);
  EXPECT_EQ(report->trackAngle, c.trackAngle);
  EXPECT_EQ(report->trackAngleRate, c.trackAngleRate);
  EXPECT_EQ(report->groundSpeed, c.groundSpeed);
  EXPECT_EQ(report->trueSpeed, c.trueSpeed);
}

// Signed fields are two's complement: with the sign set, a roll of 511 is 511 - 512 = -1 step, or
// -45/256 degrees, and 0 is -512 steps, or -90. A roll of 285 steps is just over 50 degrees and is
// rejected. Ground speed may reach 600 kt and true airspeed 500 kt. True airspeed must also lie
// between half and twice the ground speed, so 200 kt passes against 400 but not against 404.
INSTANTIATE_TEST_SUITE_P(
    Rows, Bds50,
    ::testing::Values(
        Bds50Case{"SmallestLeftRoll", bds50(true, 511, 210, 200), true, -0.17578125f, 0.0f, 0.0f, 420, 400},
        Bds50Case{"RightRoll", bds50(false, 128, 210, 200), true, 22.5f, 0.0f, 0.0f, 420, 400},
        Bds50Case{"TrackAndRate",
                  bds50(false, 1, 210, 200).flag(12).set(13, 13, 1).set(14, 23, 1023).flag(35).set(37, 45, 32), true,
                  45.0f / 256, -90.0f / 512, 1.0f, 420, 400},
        Bds50Case{"RollMinus90", bds50(true, 0, 210, 200), false},
        Bds50Case{"RollBeyond50", bds50(false, 285, 210, 200), false},
        Bds50Case{"RollZero", bds50(false, 0, 210, 200), false},
        Bds50Case{"RollNotSent", Mb().flag(24).set(25, 34, 210).flag(46).set(47, 56, 200), false},
        Bds50Case{"TrackZero", bds50(false, 1, 210, 200).flag(12), false},
        Bds50Case{"RateZero", bds50(false, 1, 210, 200).flag(35), false},
        Bds50Case{"GroundSpeed600", bds50(false, 1, 300, 250), true, 45.0f / 256, 0.0f, 0.0f, 600, 500},
        Bds50Case{"GroundSpeed602", bds50(false, 1, 301, 250), false},
        Bds50Case{"TrueSpeed502", bds50(false, 1, 200, 251), false},
        Bds50Case{"NoGroundSpeed", bds50(false, 1, 0, 200), false},
        Bds50Case{"NoTrueSpeed", bds50(false, 1, 210, 0), false},
        Bds50Case{"TrueSpeedHalfGround", bds50(false, 1, 200, 100), true, 45.0f / 256, 0.0f, 0.0f, 400, 200},
        Bds50Case{"TrueSpeedBelowHalfGround", bds50(false, 1, 202, 100), false},
        Bds50Case{"TrueSpeedTwiceGround", bds50(false, 1, 100, 200), true, 45.0f / 256, 0.0f, 0.0f, 200, 400},
        Bds50Case{"TrueSpeedAboveTwiceGround", bds50(false, 1, 100, 201), false}, Bds50Case{"AllZero", Mb(), false}),
    testing::CaseName());

// ---- BDS 6,0: 1 status, 2 sign, 3-12 magnetic heading (90/512 deg); 13, 14-23 IAS (kt);
// 24, 25-34 Mach (0.004); 35, 36, 37-45 barometric rate (32 ft/min); 46, 47, 48-56 inertial rate.

Mb bds60(std::uint64_t ias, std::uint64_t mach) { return Mb().flag(13).set(14, 23, ias).flag(24).set(25, 34, mach); }

// As in the other tables, an expected value that is left out is zero, which is also what a report
// gives for a field that was not sent.
struct Bds60Case {
  const char* name;
  Frame frame;
  bool accepted;
  float magneticHeading = 0.0f, machNumber = 0.0f;
  std::int32_t indicatedAirspeed = 0, barometricAltitudeRate = 0, inertialVerticalRate = 0;
};

class Bds60 : public ::testing::TestWithParam<Bds60Case> {};

TEST_P(Bds60, Decides) {
  const auto& c = GetParam();
  const auto report = modes::IsBDS60(c.frame, NOW);
  ASSERT_EQ(report.has_value(), c.accepted);
  if (!report) return;
  EXPECT_EQ(report->magneticHeading, c.magneticHeading);
  // Steps of 0.004 are not exact in binary, so the Mach number needs the tolerance that the
  // heading can do without.
  EXPECT_FLOAT_EQ(report->machNumber, c.machNumber);
  EXPECT_EQ(report->indicatedAirspeed, c.indicatedAirspeed);
  EXPECT_EQ(report->barometricAltitudeRate, c.barometricAltitudeRate);
  EXPECT_EQ(report->inertialVerticalRate, c.inertialVerticalRate);
}

// Airspeed and Mach number are both required, from 80 to 500 kt and from 0.1 to 1.0, limits
// included. Heading and the two vertical rates may be missing, but are rejected if sent as zero.
// Rates count in steps of 32 ft/min: 500 with the sign set is (500 - 512) * 32 = -384. The limit
// is 6000 either way, so 187 steps pass as 5984, while 188 give 6016 and 323 with the sign set
// gives -6048.
INSTANTIATE_TEST_SUITE_P(
    Rows, Bds60,
    ::testing::Values(
        Bds60Case{"SmallestNegativeHeading", bds60(250, 200).flag(1).set(2, 2, 1).set(3, 12, 1023), true, -0.17578125f,
                  0.8f, 250},
        Bds60Case{"Rates", bds60(250, 200).flag(35).set(36, 36, 1).set(37, 45, 500).flag(46).set(48, 56, 187), true,
                  0.0f, 0.8f, 250, -384, 5984},
        Bds60Case{"HeadingZero", bds60(250, 200).flag(1), false},
        Bds60Case{"BarometricZero", bds60(250, 200).flag(35), false},
        Bds60Case{"InertialZero", bds60(250, 200).flag(46), false}, Bds60Case{"Ias79", bds60(79, 200), false},
        Bds60Case{"Ias80", bds60(80, 200), true, 0.0f, 0.8f, 80},
        Bds60Case{"Ias500", bds60(500, 200), true, 0.0f, 0.8f, 500}, Bds60Case{"Ias501", bds60(501, 200), false},
        Bds60Case{"NoIas", Mb().flag(24).set(25, 34, 200), false}, Bds60Case{"Mach0096", bds60(250, 24), false},
        Bds60Case{"Mach01", bds60(250, 25), true, 0.0f, 0.1f, 250},
        Bds60Case{"Mach1", bds60(250, 250), true, 0.0f, 1.0f, 250}, Bds60Case{"Mach1004", bds60(250, 251), false},
        Bds60Case{"NoMach", Mb().flag(13).set(14, 23, 250), false},
        Bds60Case{"BarometricBeyond6000", bds60(250, 200).flag(35).set(37, 45, 188), false},
        Bds60Case{"InertialBelowMinus6000", bds60(250, 200).flag(46).set(47, 47, 1).set(48, 56, 323), false},
        Bds60Case{"AllZero", Mb(), false}),
    testing::CaseName());

}  // namespace
}  // namespace planemux
