#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "support/Json.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

using Feet = AltitudeEvent::UNITS;
using Make = std::function<std::shared_ptr<ADSBEvent>()>;

// As whole seconds this must come out as 1700000000. Rounding to the nearest second would give
// 1700000001 and fail the JSON cases.
constexpr std::int64_t T = 1'700'000'000'999;  // 999 ms after a whole second
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Returns a factory that passes T first and then its own copies of the arguments to the
// constructor of E. Copying matters because the factory is stored in a static table and called
// long after the arguments of this call are gone. Since T is fixed here, a case that needs another
// creation time has to supply its own lambda, as GeoSamePlaceOtherData does.
template <typename E, typename... A>
Make make(A... args) {
  return [=] { return std::make_shared<E>(T, args...); };
}

struct EqualCase {
  const char* name;
  Make first;
  Make second;
  // The expected answer for first against second and also for second against first.
  bool equal;
};

// The leading colons are needed: inside planemux, a bare testing names the project's own helper
// namespace, where CaseName lives, and not GoogleTest's.
class EventEqualityTest : public ::testing::TestWithParam<EqualCase> {};

TEST_P(EventEqualityTest, ComparesAsTheClassDefines) {
  // Two factory calls give two separate objects, so a result of true has to come from comparing
  // values, not addresses.
  auto a = GetParam().first();
  auto b = GetParam().second();
  EXPECT_EQ(a->isEqual(*b), GetParam().equal);
  // Asking the other way round catches a rule that only one side applies, which matters most when
  // the two events are of different classes, such as altitude 7700 against squawk 7700.
  EXPECT_EQ(b->isEqual(*a), GetParam().equal);
}

// The rules differ by class. Geo events compare the place only: the equal pair differs in both
// times, altitude, heading, speed and vertical speed. Altitude ignores its unit, so 0 ft equals 0
// m. Heading ignores its validity flag, but speed compares it. Callsigns match exactly, so a
// trailing space makes a difference. Floating-point fields compare numerically and not by bits:
// 0.0 equals -0.0, and NaN differs from NaN.
INSTANTIATE_TEST_SUITE_P(
    Rules, EventEqualityTest,
    ::testing::Values(
        EqualCase{"AltitudeSameValue", make<AltitudeEvent>(35000, Feet::UNIT_FEET),
                  make<AltitudeEvent>(35000, Feet::UNIT_FEET), true},
        EqualCase{"AltitudeUnitIgnored", make<AltitudeEvent>(0, Feet::UNIT_FEET),
                  make<AltitudeEvent>(0, Feet::UNIT_METERS), true},
        EqualCase{"AltitudeDiffers", make<AltitudeEvent>(35000, Feet::UNIT_FEET),
                  make<AltitudeEvent>(35025, Feet::UNIT_FEET), false},
        EqualCase{"OtherClassNeverEqual", make<AltitudeEvent>(7700, Feet::UNIT_FEET), make<IdentityEvent>(7700), false},
        EqualCase{"FlightSame", make<FlightEvent>(std::string("KLM1023")), make<FlightEvent>(std::string("KLM1023")),
                  true},
        EqualCase{"FlightDiffers", make<FlightEvent>(std::string("KLM1023")),
                  make<FlightEvent>(std::string("KLM1023 ")), false},
        EqualCase{"GeoSamePlaceOtherData", make<GeoEvent>(35000, 52.5, 4.5, T, 90, 450, 0),
                  [] { return std::make_shared<GeoEvent>(T + 5000, 36000, 52.5, 4.5, T + 5000, 91, 451, -64); }, true},
        EqualCase{"GeoOtherLongitude", make<GeoEvent>(35000, 52.5, 4.5, T, 90, 450, 0),
                  make<GeoEvent>(35000, 52.5, 4.50001, T, 90, 450, 0), false},
        EqualCase{"GeoNegativeZero", make<GeoEvent>(0, 0.0, 0.0, T, 0, 0, 0), make<GeoEvent>(0, -0.0, -0.0, T, 0, 0, 0),
                  true},
        EqualCase{"HeadingValidityIgnored", make<HeadingEvent>(true, 123.5), make<HeadingEvent>(false, 123.5), true},
        EqualCase{"HeadingNaNNeverEqual", make<HeadingEvent>(true, NaN), make<HeadingEvent>(true, NaN), false},
        EqualCase{"HeadingDiffers", make<HeadingEvent>(true, 123.5), make<HeadingEvent>(true, 123.25), false},
        EqualCase{"HeadingSpeedSame", make<HeadingSpeedReport>(123.5f, 0.82f, 280, -64, 32),
                  make<HeadingSpeedReport>(123.5f, 0.82f, 280, -64, 32), true},
        EqualCase{"HeadingSpeedInertialDiffers", make<HeadingSpeedReport>(123.5f, 0.82f, 280, -64, 32),
                  make<HeadingSpeedReport>(123.5f, 0.82f, 280, -64, 0), false},
        EqualCase{"HeadingSpeedMachDiffers", make<HeadingSpeedReport>(123.5f, 0.82f, 280, -64, 32),
                  make<HeadingSpeedReport>(123.5f, 0.81f, 280, -64, 32), false},
        EqualCase{"IdentitySame", make<IdentityEvent>(7700), make<IdentityEvent>(7700), true},
        EqualCase{"IdentityDiffers", make<IdentityEvent>(7700), make<IdentityEvent>(1200), false},
        EqualCase{"PositionNeverEqual", make<PositionEvent>(true, 93000LL, 51372LL),
                  make<PositionEvent>(true, 93000LL, 51372LL), false},
        EqualCase{"SpeedSame", make<SpeedEvent>(true, -64.0, 359.9), make<SpeedEvent>(true, -64.0, 359.9), true},
        EqualCase{"SpeedValidityCompared", make<SpeedEvent>(true, 0.0, 359.9), make<SpeedEvent>(false, 0.0, 359.9),
                  false},
        EqualCase{"SpeedHorizontalDiffers", make<SpeedEvent>(true, -64.0, 359.9), make<SpeedEvent>(true, -64.0, 360.0),
                  false},
        EqualCase{"SpeedVerticalDiffers", make<SpeedEvent>(true, -64.0, 359.9), make<SpeedEvent>(true, 64.0, 359.9),
                  false},
        EqualCase{"TrackTurnSame", make<TrackTurnReport>(-5.2f, 0.0f, 0.5f, 420, 430),
                  make<TrackTurnReport>(-5.2f, -0.0f, 0.5f, 420, 430), true},
        EqualCase{"TrackTurnRateDiffers", make<TrackTurnReport>(-5.2f, 0.0f, 0.5f, 420, 430),
                  make<TrackTurnReport>(-5.2f, 0.0f, 0.25f, 420, 430), false},
        EqualCase{"TrackTurnTrueSpeedDiffers", make<TrackTurnReport>(-5.2f, 0.0f, 0.5f, 420, 430),
                  make<TrackTurnReport>(-5.2f, 0.0f, 0.5f, 420, 431), false},
        EqualCase{"VerticalIntentionSame", make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, false, true),
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, false, true), true},
        EqualCase{"VerticalIntentionFlagDiffers",
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, false, true),
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, true, true), false},
        EqualCase{"VerticalIntentionSourceDiffers",
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, false, true),
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 2, true, false, true), false},
        EqualCase{"VerticalIntentionPressureDiffers",
                  make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, false, true),
                  make<VerticalIntentionEvent>(1013.0f, 36000, 35000, 3, true, false, true), false}),
    testing::CaseName());

// Here both sides are the same object, which the table cannot express because its factories build
// two. Adding a shortcut that returns true for identical addresses would break this rule. Being a
// plain TEST, it shares the suite's name but has no parameter to read.
TEST(EventEqualityTest, APositionFrameIsNotEvenEqualToItself) {
  PositionEvent frame(T, false, 93000, 51372);
  EXPECT_FALSE(frame.isEqual(frame));
}

struct JsonCase {
  const char* name;
  Make event;
  const char* json;
};

class EventJsonTest : public ::testing::TestWithParam<JsonCase> {};

std::string eventDocument(const ADSBEvent& event) {
  JsonWriter out;
  event.writeJson(out);
  return out.take();
}

TEST_P(EventJsonTest, WritesTheDocument) { EXPECT_EQ(eventDocument(*GetParam().event()), GetParam().json); }

// Heading speed, track turn and vertical intention reports write a number only when it is above
// zero and a flag only when it is true, so a barometric rate of -64 leaves no key. Other events
// keep zeros and negatives: altitude 0 and a geo vspeed of -64 are written. For speed, the flag
// decides whether the vertical value appears, whereas an invalid heading is written all the same.
// Floating values keep a decimal part, as in 45.0 and 1.0E7, and 0.82f must appear as 0.82, not
// with the digits of its widened double.
INSTANTIATE_TEST_SUITE_P(
    Documents, EventJsonTest,
    ::testing::Values(
        JsonCase{"AltitudeFeet", make<AltitudeEvent>(35000, Feet::UNIT_FEET),
                 R"({"type":"altitude_event","timestamp":1700000000,"altitude":35000,"unit":"ft"})"},
        JsonCase{"AltitudeMeters", make<AltitudeEvent>(0, Feet::UNIT_METERS),
                 R"({"type":"altitude_event","timestamp":1700000000,"altitude":0,"unit":"m"})"},
        JsonCase{"Flight", make<FlightEvent>(std::string("KLM1023")),
                 R"({"type":"flight_event","timestamp":1700000000,"number":"KLM1023"})"},
        JsonCase{
            "GeoUsesPositionTime", make<GeoEvent>(35000, 52.2572, 3.91937, 1'600'000'000'500LL, 90, 450, -64),
            R"({"type":"geo_event","timestamp":1600000000,"latitude":52.2572,"longitude":3.91937,"altitude":35000,"heading":90,"speed":450,"vspeed":-64})"},
        JsonCase{"HeadingWrittenWhenInvalid", make<HeadingEvent>(false, 45.0),
                 R"({"type":"heading_event","timestamp":1700000000,"heading":45.0})"},
        JsonCase{
            "HeadingSpeedAllPositive", make<HeadingSpeedReport>(123.5f, 0.82f, 280, 64, 32),
            R"({"type":"heading_speed_report","timestamp":1700000000,"indicatedAirspeed":280,"barometricAltitudeRate":64,"inertialVerticalRate":32,"magneticHeading":123.5,"machNumber":0.82})"},
        JsonCase{"HeadingSpeedZeroAndNegativeLeftOut", make<HeadingSpeedReport>(0.0f, -0.5f, 0, -64, 1),
                 R"({"type":"heading_speed_report","timestamp":1700000000,"inertialVerticalRate":1})"},
        JsonCase{"Identity", make<IdentityEvent>(7700),
                 R"({"type":"identity_event","timestamp":1700000000,"squawk":7700})"},
        JsonCase{"PositionRawCountsAsFloating", make<PositionEvent>(true, 93000LL, 51372LL),
                 R"({"type":"position_event","timestamp":1700000000,"latitude":93000.0,"longitude":51372.0})"},
        JsonCase{"SpeedWithVertical", make<SpeedEvent>(true, -64.5, 359.9),
                 R"({"type":"speed_event","timestamp":1700000000,"horizontal":359.9,"vertical":-64.5})"},
        JsonCase{"SpeedWithoutVertical", make<SpeedEvent>(false, 0.0, 1.0e7),
                 R"({"type":"speed_event","timestamp":1700000000,"horizontal":1.0E7})"},
        JsonCase{"TrackTurnLeftRollLeftOut", make<TrackTurnReport>(-5.2f, 0.0f, -0.25f, 420, 0),
                 R"({"type":"track_turn_report","timestamp":1700000000,"groundSpeed":420})"},
        JsonCase{
            "TrackTurnAllPositive", make<TrackTurnReport>(5.2f, 271.5f, 0.0625f, 420, 430),
            R"({"type":"track_turn_report","timestamp":1700000000,"groundSpeed":420,"trueSpeed":430,"rollAngle":5.2,"trackAngle":271.5,"trackAngleRate":0.0625})"},
        JsonCase{
            "VerticalIntentionFull", make<VerticalIntentionEvent>(1013.2f, 36000, 35000, 3, true, true, true),
            R"({"type":"vertical_intention_event","timestamp":1700000000,"mcpAltitude":36000,"fmsAltitude":35000,"targetAltitudeSource":3,"pressure":1013.2,"mcpVnav":true,"mcpAltHold":true,"mcpApproach":true})"},
        JsonCase{"VerticalIntentionFlagsFalseLeftOut",
                 make<VerticalIntentionEvent>(0.0f, 0, -100, 0, false, false, false),
                 R"({"type":"vertical_intention_event","timestamp":1700000000})"},
        JsonCase{
            "VerticalIntentionOneFlag", make<VerticalIntentionEvent>(0.0f, 1, 0, 1, false, true, false),
            R"({"type":"vertical_intention_event","timestamp":1700000000,"mcpAltitude":1,"targetAltitudeSource":1,"mcpAltHold":true})"}),
    testing::CaseName());

TEST(EventJsonTest, TimestampFollowsARefreshAndTruncatesTowardZero) {
  IdentityEvent event(T, 1200);
  event.timestamp = 1'700'000'005'000;
  EXPECT_EQ(Json::parse(eventDocument(event))["timestamp"], 1700000005);
  event.timestamp = -1500;
  EXPECT_EQ(Json::parse(eventDocument(event))["timestamp"], -1);
}

// Flight and identity events give a label and their value. The four other classes tried here
// return an empty string, so code that shows this text has to cope with getting nothing.
TEST(EventTextTest, OnlyCallsignAndSquawkHaveAText) {
  EXPECT_EQ(FlightEvent(T, "KLM1023").toString(), "Flight#: KLM1023");
  EXPECT_EQ(IdentityEvent(T, 7700).toString(), "Squawk: 7700");
  EXPECT_EQ(AltitudeEvent(T, 35000, Feet::UNIT_FEET).toString(), "");
  EXPECT_EQ(GeoEvent(T, 35000, 52.0, 4.0, T, 0, 0, 0).toString(), "");
  EXPECT_EQ(SpeedEvent(T, true, 0.0, 1.0).toString(), "");
  EXPECT_EQ(TrackTurnReport(T, 0, 0, 0, 0, 0).toString(), "");
}

// The count starts at 1 because the event itself is the first occurrence. Code that counts repeats
// adds to that and must not start from 0.
TEST(EventTest, StartsWithItsCreationTimeAndOneRepeat) {
  HeadingEvent event(T, true, 10.0);
  EXPECT_EQ(event.timestamp.load(), T);
  EXPECT_EQ(event.repeatCount.load(), 1);
}

}  // namespace
}  // namespace planemux
