/*
 * Feeds hand-made events to Airplane and checks what it keeps: the newest event of a kind, the
 * history, and the fields derived from them. One ManualClock stamps the events and is handed to
 * the aircraft, so a test must advance it before building an event that is to count as later. Raw
 * position frames are first paired and decoded into a position, which is screened against the
 * previous one before it is stored or passed to handlers; positions that arrive decoded skip the
 * pairing but are screened as well. The static CPR and bearing functions are also tested directly,
 * without an aircraft, mostly through tables of boundary cases.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/CprEncoder.h"
#include "helpers/ManualClock.h"
#include "helpers/SameEvent.h"
#include "interfaces/IAirplaneController.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/Json.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

using testing::encodeCpr;
using testing::ManualClock;
using Unit = AltitudeEvent::UNITS;

// The public pair of frames 8D40621D58C382D690C8AC2863A7 (even) and 8D40621D58C386435CC412692AD6 (odd).
constexpr std::int64_t EVEN_LAT = 93000, EVEN_LON = 51372;
// CPR values are fractions of a zone in steps of 1/131072, so 74158 stands for 0.5658 of an odd
// latitude zone and 93000 for 0.7095 of an even one.
constexpr std::int64_t ODD_LAT = 74158, ODD_LON = 50194;

// Shared fixture. GoogleTest builds a new one for each test, so neither the clock's time nor an
// aircraft carries over from one test to the next.
class AirplaneTest : public ::testing::Test {
 protected:
  std::shared_ptr<Airplane> plane(bool recordAll = false) {
    return std::make_shared<Airplane>(0x40621D, std::nullopt, recordAll, clock);
  }
  // Stamps the event with the clock's current time as the first constructor argument; the caller
  // passes only the remaining ones. Two calls without an advance between them give events of equal
  // time.
  template <typename E, typename... A>
  std::shared_ptr<E> event(A... args) {
    return std::make_shared<E>(clock.nowMs(), args...);
  }
  // The event's own timestamp comes from the clock, while positionTime is the caller's choice. The
  // screening of decoded positions compares positionTime, so a test can make a position stale
  // without moving the clock.
  std::shared_ptr<GeoEvent> decoded(double lat, double lon, std::int64_t positionTime) {
    return std::make_shared<GeoEvent>(clock.nowMs(), 35000, lat, lon, positionTime, 0, 450, 0);
  }
  std::shared_ptr<PositionEvent> frame(bool even, std::int64_t lat, std::int64_t lon) {
    return std::make_shared<PositionEvent>(clock.nowMs(), even, lat, lon);
  }
  // Feeds an odd and then an even frame of a position, `gapMs` apart.
  void feedPair(Airplane& a, double lat, double lon, std::int64_t gapMs = 500,
                const GeoEventHandlers* handlers = nullptr) {
    // The flags run opposite ways: the last argument of encodeCpr is true for odd, while the first
    // of frame() is true for even. Mixing them up would label each frame with the other format.
    auto odd = encodeCpr(lat, lon, true);
    auto even = encodeCpr(lat, lon, false);
    a.addEvent(frame(false, odd.latCpr, odd.lonCpr), 17, "", handlers);
    // The advance has to come before the even frame is built, since frame() reads the clock. With
    // a gap above 0 the even frame is the newer one and decides the position; with 0 the times tie
    // and the odd frame decides. The clock stays at the even frame's time afterwards.
    clock.advance(gapMs);
    a.addEvent(frame(true, even.latCpr, even.lonCpr), 17, "", handlers);
  }
  // Lists the kinds in history order, oldest first, so a test can compare contents and order in
  // one assertion.
  std::vector<EventKind> historyKinds(const Airplane& a) {
    std::vector<EventKind> kinds;
    for (const auto& e : a.events()) kinds.push_back(e->kind());
    return kinds;
  }

  ManualClock clock;
};

// --- the store ---

struct RepeatCase {
  const char* name;
  std::int32_t df;
  // Expected count on the held event after two equal events, not the number of repeats.
  std::int32_t repeatCount;
};

class AirplaneRepeatTest : public AirplaneTest, public ::testing::WithParamInterface<RepeatCase> {};

// Sends the same altitude twice, 1500 ms apart. The second one must not become a new entry: it
// moves the held event's timestamp and raises its count, while lastEventTime stays at the first
// arrival because nothing new was learned.
TEST_P(AirplaneRepeatTest, ARepeatRefreshesTheHeldEventAndCountsByFormat) {
  auto a = plane(true);
  auto first = event<AltitudeEvent>(35000, Unit::UNIT_FEET);
  a->addEvent(first, GetParam().df, "", nullptr);
  std::int64_t firstTime = clock.nowMs();
  clock.advance(1500);
  a->addEvent(event<AltitudeEvent>(35000, Unit::UNIT_FEET), GetParam().df, "", nullptr);

  const auto held = a->latestEvent(EventKind::Altitude);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->isEqual(*first));
  EXPECT_EQ(held->repeatCount.load(), GetParam().repeatCount);
  EXPECT_EQ(held->timestamp.load(), clock.nowMs());
  EXPECT_EQ(a->lastEventTime(), firstTime);
  ASSERT_EQ(a->eventCount(), 1u);
  EXPECT_TRUE(sameEvent(a->events().front(), held));  // the history's entry is refreshed as well
}

// One repeat brings the count to 3 when the events come with 17, but to 2 with the other three
// formats, so a repeat under 17 weighs more.
INSTANTIATE_TEST_SUITE_P(ByFormat, AirplaneRepeatTest,
                         ::testing::Values(RepeatCase{"Df17", 17, 3}, RepeatCase{"DecodedFeed", DECODED_FEED_DF, 2},
                                           RepeatCase{"Df4", 4, 2}, RepeatCase{"Df20", 20, 2}),
                         testing::CaseName());

// With recordAll off, altitude and callsign still reach latestEvent but leave no trace in the
// history, which gets just the two positions. The lone even frame at the end has no odd partner,
// so it resolves nothing, and raw frames are not offered as a latest Position event either.
TEST_F(AirplaneTest, WithoutRecordAllTheHistoryHoldsOnlyPositions) {
  auto a = plane(false);
  a->addEvent(event<AltitudeEvent>(35000, Unit::UNIT_FEET), 17, "", nullptr);
  a->addEvent(event<FlightEvent>("KLM1023"), 17, "", nullptr);
  a->addEvent(decoded(52.0, 4.0, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  clock.advance(1000);
  a->addEvent(decoded(52.01, 4.0, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  a->addEvent(frame(true, EVEN_LAT, EVEN_LON), 17, "", nullptr);

  EXPECT_EQ(historyKinds(*a), (std::vector{EventKind::Geo, EventKind::Geo}));
  EXPECT_NE(a->latestEvent(EventKind::Altitude), nullptr);
  EXPECT_NE(a->latestEvent(EventKind::Flight), nullptr);
  EXPECT_NE(a->latestEvent(EventKind::Geo), nullptr);
  EXPECT_EQ(a->latestEvent(EventKind::Position), nullptr);
  EXPECT_EQ(a->lastEventTime(), clock.nowMs());
}

// The second altitude equals the first and is only counted. The frame pair adds one Geo entry,
// made when the even frame completes it, and no entry for the frames themselves. The last altitude
// is stored again because 35025 differs from the held 35000.
TEST_F(AirplaneTest, WithRecordAllTheHistoryHoldsEveryNewEventButNeitherRepeatsNorFrames) {
  auto a = plane(true);
  a->addEvent(event<AltitudeEvent>(35000, Unit::UNIT_FEET), 17, "", nullptr);
  a->addEvent(event<AltitudeEvent>(35000, Unit::UNIT_FEET), 17, "", nullptr);
  a->addEvent(event<IdentityEvent>(7700), 17, "", nullptr);
  a->addEvent(event<HeadingSpeedReport>(10.0f, 0.8f, 280, 0, 0), 20, "", nullptr);
  feedPair(*a, 52.2572, 3.91937);
  a->addEvent(event<AltitudeEvent>(35025, Unit::UNIT_FEET), 17, "", nullptr);

  EXPECT_EQ(historyKinds(*a), (std::vector{EventKind::Altitude, EventKind::Identity, EventKind::HeadingSpeedReport,
                                           EventKind::Geo, EventKind::Altitude}));
}

// --- the single-valued fields ---

TEST_F(AirplaneTest, SpeedsAreFlooredAndHeadingsTruncated) {
  auto a = plane();
  // The second argument is the vertical rate and the third the speed. Flooring takes -64.5 to -65,
  // where truncation would give -64; 359.9 becomes 359 either way.
  a->addEvent(event<SpeedEvent>(true, -64.5, 359.9), 17, "", nullptr);
  EXPECT_EQ(a->speed(), 359);
  EXPECT_EQ(a->verticalSpeed(), -65);
  a->addEvent(event<HeadingEvent>(true, 359.99), 17, "", nullptr);
  EXPECT_EQ(a->heading(), 359);
  // A negative value tells the two roundings apart: truncation gives -10, flooring would give -11.
  a->addEvent(event<HeadingEvent>(true, -10.7), 17, "", nullptr);
  EXPECT_EQ(a->heading(), -10);
}

// An event with a NaN or an infinity in any of its numbers changes nothing: neither the fields
// nor the newest event of its class, so the next good value is taken as usual.
struct NonFiniteCase {
  const char* name;
  // Builds an event stamped `now` with `bad` in one of its numbers and finite values in the
  // others, so a row fails only on account of that number.
  std::function<std::shared_ptr<ADSBEvent>(std::int64_t now, double bad)> make;
  EventKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NonFiniteCase. Without it a failing test would print the struct, with its std::function, as raw
// bytes.
void PrintTo(const NonFiniteCase& c, std::ostream* out) { *out << c.name; }

class AirplaneNonFiniteTest : public AirplaneTest,
                              public ::testing::WithParamInterface<std::tuple<NonFiniteCase, double>> {};

// Seeds speed, heading and position with good values, sends the bad event one second later and
// expects the state to be unchanged.
TEST_P(AirplaneNonFiniteTest, IsDroppedAtTheIntake) {
  const auto& [c, bad] = GetParam();
  auto a = plane(true);
  a->addEvent(event<SpeedEvent>(true, -640.0, 420.0), 17, "", nullptr);
  a->addEvent(event<HeadingEvent>(true, 90.0), 17, "", nullptr);
  a->addEvent(decoded(52.0, 4.0, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  // For the three report kinds nothing has been sent yet, so this is null and the later comparison
  // checks that there is still no event of that kind.
  const auto before = a->latestEvent(c.kind);
  const std::size_t history = a->eventCount();
  clock.advance(1000);

  a->addEvent(c.make(clock.nowMs(), bad), DECODED_FEED_DF, "", nullptr);
  EXPECT_EQ(a->speed(), 420);
  EXPECT_EQ(a->verticalSpeed(), -640);
  EXPECT_EQ(a->heading(), 90);
  EXPECT_EQ(a->latitude(), 52.0);
  EXPECT_EQ(a->longitude(), 4.0);
  EXPECT_TRUE(sameEvent(a->latestEvent(c.kind), before));
  EXPECT_EQ(a->eventCount(), history);

  // A good position after it passes the screening against the last good one.
  a->addEvent(decoded(52.01, 4.01, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  // The clock has not moved since the bad event, so this position has the same positionTime as a
  // bad Geo event. Had that one been kept, the good position would be refused as not newer. The
  // step also fits the seeded heading: its bearing is about 32 degrees, within 90 of the heading
  // 90.
  EXPECT_EQ(a->latitude(), 52.01);
}

const NonFiniteCase NON_FINITE_EVENTS[] = {
    {"GroundSpeed", [](std::int64_t t, double v) { return std::make_shared<SpeedEvent>(t, true, 0.0, v); },
     EventKind::Speed},
    {"VerticalRate", [](std::int64_t t, double v) { return std::make_shared<SpeedEvent>(t, true, v, 400.0); },
     EventKind::Speed},
    {"Heading", [](std::int64_t t, double v) { return std::make_shared<HeadingEvent>(t, true, v); },
     EventKind::Heading},
    {"Latitude", [](std::int64_t t, double v) { return std::make_shared<GeoEvent>(t, 35000, v, 4.0, t, 90, 420, 0); },
     EventKind::Geo},
    {"Longitude", [](std::int64_t t, double v) { return std::make_shared<GeoEvent>(t, 35000, 52.0, v, t, 90, 420, 0); },
     EventKind::Geo},
    {"MachNumber",
     [](std::int64_t t, double v) {
       // The cast to float keeps NaN and the infinities, so one double parameter serves the events
       // with float fields too.
       return std::make_shared<HeadingSpeedReport>(t, 90.0f, static_cast<float>(v), 250, 0, 0);
     },
     EventKind::HeadingSpeedReport},
    {"TrackAngle",
     [](std::int64_t t, double v) {
       return std::make_shared<TrackTurnReport>(t, 1.0f, static_cast<float>(v), 0.5f, 420, 430);
     },
     EventKind::TrackTurnReport},
    {"Pressure",
     [](std::int64_t t, double v) {
       return std::make_shared<VerticalIntentionEvent>(t, static_cast<float>(v), 35000, 35000, 1, false, false, false);
     },
     EventKind::VerticalIntention},
};

// Eight events times three values make 24 tests.
INSTANTIATE_TEST_SUITE_P(Values, AirplaneNonFiniteTest,
                         ::testing::Combine(::testing::ValuesIn(NON_FINITE_EVENTS),
                                            ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                                              std::numeric_limits<double>::infinity(),
                                                              -std::numeric_limits<double>::infinity())),
                         [](const auto& row) {
                           // The NaN check has to come first: NaN > 0 is false, so a NaN row would
                           // otherwise be named MinusInfinity, and GoogleTest does not accept two
                           // parameters of a suite with the same name.
                           const double bad = std::get<1>(row.param);
                           return std::string(std::get<0>(row.param).name) + (std::isnan(bad) ? "NaN"
                                                                              : bad > 0       ? "Infinity"
                                                                                              : "MinusInfinity");
                         });

// The first argument of HeadingEvent says whether the heading is valid. An event with false still
// replaces the newest Heading event, so that event and heading() can disagree: here 200.0 is
// stored while the field stays at 123.
TEST_F(AirplaneTest, AnInvalidHeadingLeavesTheHeadingButIsStored) {
  auto a = plane();
  a->addEvent(event<HeadingEvent>(true, 123.4), 17, "", nullptr);
  auto invalid = event<HeadingEvent>(false, 200.0);
  a->addEvent(invalid, 17, "", nullptr);
  EXPECT_EQ(a->heading(), 123);
  EXPECT_TRUE(sameEvent(a->latestEvent(EventKind::Heading), invalid));
}

TEST_F(AirplaneTest, AltitudeCallsignAndSquawkTakeTheEventsValues) {
  auto a = plane();
  a->addEvent(event<AltitudeEvent>(0, Unit::UNIT_METERS), 17, "", nullptr);
  a->addEvent(event<FlightEvent>("KLM1023"), 17, "", nullptr);
  a->addEvent(event<IdentityEvent>(7700), 17, "", nullptr);
  EXPECT_EQ(a->altitude(), 0);
  EXPECT_EQ(a->altitudeUnit(), Unit::UNIT_METERS);
  EXPECT_EQ(a->flight(), "KLM1023");
  EXPECT_EQ(a->squawk(), 7700);
}

// lastEventTime is 0 until the first event, so lastUpdateTime rests on lastSeen until then. The
// event at +5000 ms moves the result to +5000, and Touch at +10000 moves it again although no
// event came.
TEST_F(AirplaneTest, TouchMovesLastSeenAndTheUpdateTimeIsTheLaterOfTheTwo) {
  auto a = plane();
  std::int64_t created = clock.nowMs();
  EXPECT_EQ(a->lastSeen(), created);
  EXPECT_EQ(a->lastEventTime(), 0);
  clock.advance(5000);
  a->addEvent(event<IdentityEvent>(1200), 4, "", nullptr);
  EXPECT_EQ(a->lastUpdateTime(), created + 5000);
  clock.advance(5000);
  a->Touch();
  EXPECT_EQ(a->lastUpdateTime(), created + 10000);
}

TEST_F(AirplaneTest, AColourIsOnlyCountedWhenNotEmpty) {
  Airplane none(1, std::nullopt, false, clock);
  Airplane empty(2, std::string(), false, clock);
  EXPECT_FALSE(none.hasColor());
  EXPECT_FALSE(empty.hasColor());
  EXPECT_EQ(none.color(), std::nullopt);
  EXPECT_EQ(empty.color(), std::optional<std::string>(""));
  empty.setColor("#ff0000");
  // The second colour is ignored: once the aircraft has a colour, setColor does not replace it.
  empty.setColor("#0000ff");
  EXPECT_TRUE(empty.hasColor());
  EXPECT_EQ(empty.color(), std::optional<std::string>("#ff0000"));
}

// --- CPR pairing and decoding ---

TEST_F(AirplaneTest, ThePublicPairDecodesWithTheNewerEvenFrame) {
  // With 93000/131072 = 0.7095 and 74158/131072 = 0.5658, the zone index is floor(59 * 0.7095 - 60
  // * 0.5658 + 0.5) = 8. The newer even frame then gives 6 * (8 + 0.7095) = 52.2572.
  auto a = plane();
  a->addEvent(frame(false, ODD_LAT, ODD_LON), 17, "", nullptr);
  clock.advance(1000);
  a->addEvent(frame(true, EVEN_LAT, EVEN_LON), 17, "", nullptr);
  EXPECT_NEAR(a->latitude(), 52.2572, 5e-5);
  EXPECT_NEAR(a->longitude(), 3.91937, 5e-6);
}

// The tie is visible in the result, because each frame yields a slightly different latitude from
// the same pair: 52.2658 from the odd one, 52.2572 from the even one. The exact comparison would
// fail if the even frame were used.
TEST(CprDecodeTest, EqualTimesLetTheOddFrameDecide) {
  PositionEvent even(1000, true, EVEN_LAT, EVEN_LON);
  PositionEvent odd(1000, false, ODD_LAT, ODD_LON);
  auto position = Airplane::decodeCprPair(even, odd);
  ASSERT_TRUE(position);
  // The odd frame's own latitude: (360/59) * (j mod 59 + 74158/131072) with j = 8.
  EXPECT_DOUBLE_EQ(position->latitude, (360.0 / 59.0) * (8 + 74158 / 131072.0));
  EXPECT_NEAR(position->longitude, 3.93, 0.01);
}

struct PairCase {
  const char* name;
  std::int64_t gapMs;
  bool decoded;
};

class AirplanePairingTest : public AirplaneTest, public ::testing::WithParamInterface<PairCase> {};

// The limit is exclusive: 19999 ms apart still pairs, 20000 does not. A latitude of 0.0 is the
// starting value and serves here as the sign that no position was resolved.
TEST_P(AirplanePairingTest, FramesPairOnlyWithinTwentySeconds) {
  auto a = plane();
  feedPair(*a, 52.2572, 3.91937, GetParam().gapMs);
  EXPECT_EQ(a->latitude() != 0.0, GetParam().decoded);
  EXPECT_EQ(a->latestEvent(EventKind::Geo) != nullptr, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Gaps, AirplanePairingTest,
                         ::testing::Values(PairCase{"SameTime", 0, true},
                                           PairCase{"JustUnderTwentySeconds", 19999, true},
                                           PairCase{"TwentySeconds", 20000, false},
                                           PairCase{"OneMinute", 60000, false}),
                         testing::CaseName());

// The even frame encodes 52.0 and the newer odd one 52.01. The pair settles the zone and the newer
// frame the place within it, so the result is 52.01, and a second position is stored after a
// single further frame.
TEST_F(AirplaneTest, ANewerFrameOfEitherFormatPairsWithTheOtherOnesLatestFrame) {
  auto a = plane();
  feedPair(*a, 52.0, 4.0);
  clock.advance(500);
  auto odd = encodeCpr(52.01, 4.01, true);
  a->addEvent(frame(false, odd.latCpr, odd.lonCpr), 17, "", nullptr);
  EXPECT_NEAR(a->latitude(), 52.01, 1e-4);
  EXPECT_EQ(a->eventCount(), 2u);
}

struct RoundTripCase {
  const char* name;
  double latitude;
  double longitude;
};

class CprRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Covers the wraps of the decode: latitudes computed at 270 and above (southern hemisphere)
// and longitudes above 180 (western hemisphere).
TEST_P(CprRoundTripTest, DecodesWhatWasEncoded) {
  // Both orders are needed because the newer frame picks the formula: latitude zones of 360/60
  // degrees when it is even, 360/59 when it is odd, with a matching difference in longitude.
  for (bool oddNewer : {false, true}) {
    auto e = encodeCpr(GetParam().latitude, GetParam().longitude, false);
    auto o = encodeCpr(GetParam().latitude, GetParam().longitude, true);
    PositionEvent even(oddNewer ? 1000 : 2000, true, e.latCpr, e.lonCpr);
    PositionEvent odd(oddNewer ? 2000 : 1000, false, o.latCpr, o.lonCpr);
    auto position = Airplane::decodeCprPair(even, odd);
    ASSERT_TRUE(position);
    EXPECT_NEAR(position->latitude, GetParam().latitude, 1e-4);
    EXPECT_NEAR(position->longitude, GetParam().longitude, 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, CprRoundTripTest,
    ::testing::Values(RoundTripCase{"NorthEast", 52.2572, 3.91937}, RoundTripCase{"SouthWest", -60.0, -178.5},
                      RoundTripCase{"SouthEast", -33.9, 151.2}, RoundTripCase{"NorthWest", 40.6, -73.8},
                      RoundTripCase{"WestOfTheDateLine", 0.5, 179.95}, RoundTripCase{"EastOfTheDateLine", 0.5, -179.95},
                      RoundTripCase{"JustSouthWestOfZero", -0.001, -0.001}, RoundTripCase{"FarNorth", 80.0, 10.0}),
    testing::CaseName());

// Each frame gives its own latitude, so the decode meets two different zone counts. The longitude
// formula needs one count for both frames, and the pair is refused with an empty result.
TEST(CprDecodeTest, FramesFromDifferentZonesGiveNoPosition) {
  // Either side of the first transition latitude 10.47047130: 59 zones below, 58 above.
  auto e = testing::encodeCpr(10.46, 20.0, false);
  auto o = testing::encodeCpr(10.48, 20.0, true);
  PositionEvent even(1000, true, e.latCpr, e.lonCpr);
  PositionEvent odd(2000, false, o.latCpr, o.lonCpr);
  EXPECT_FALSE(Airplane::decodeCprPair(even, odd));
}

// The public pair 8D485A3358C3837A27D1B1902BB6 (even) and 8D485A3358C3863872E86A01F1D9 (odd)
// decodes to latitude 113.2 in either order; near-pole pairs still decode.
TEST(CprDecodeTest, APairBeyondAPoleGivesNoPosition) {
  // The fractions are 0.8693 and 0.5551, so the zone index is floor(59 * 0.8693 - 60 * 0.5551 +
  // 0.5) = 18 and the even latitude 6 * 18.8693 = 113.2. That is below 270, so it is not wrapped
  // to the south, and above 90, so it is no latitude.
  PositionEvent even(1000, true, 113939, 119217);
  PositionEvent odd(1200, false, 72761, 59498);
  EXPECT_FALSE(Airplane::decodeCprPair(even, odd));
  // Now the even frame is the newer one, which takes the decode through its other formula.
  PositionEvent laterEven(1400, true, 113939, 119217);
  EXPECT_FALSE(Airplane::decodeCprPair(laterEven, odd));
  for (double latitude : {89.9, -89.9}) {
    auto e = testing::encodeCpr(latitude, 10.0, false);
    auto o = testing::encodeCpr(latitude, 10.0, true);
    auto position = Airplane::decodeCprPair(PositionEvent(1000, true, e.latCpr, e.lonCpr),
                                            PositionEvent(1000, false, o.latCpr, o.lonCpr));
    ASSERT_TRUE(position) << latitude;
    EXPECT_NEAR(position->latitude, latitude, 1e-4);
  }
}

// The two frames have equal times, so the gap between them cannot be the reason for the refusal;
// it is the differing zone counts. No event is made, and the latitude keeps its starting value.
TEST_F(AirplaneTest, AStraddlingPairLeavesTheStateAlone) {
  auto a = plane();
  auto o = encodeCpr(10.48, 20.0, true);
  auto e = encodeCpr(10.46, 20.0, false);
  a->addEvent(frame(false, o.latCpr, o.lonCpr), 17, "", nullptr);
  a->addEvent(frame(true, e.latCpr, e.lonCpr), 17, "", nullptr);
  EXPECT_EQ(a->latitude(), 0.0);
  EXPECT_EQ(a->latestEvent(EventKind::Geo), nullptr);
}

struct NLCase {
  const char* name;
  double latitude;
  int zones;
};

class CprNLTest : public ::testing::TestWithParam<NLCase> {};

TEST_P(CprNLTest, CountsTheLongitudeZones) {
  EXPECT_EQ(Airplane::cprNLFunction(GetParam().latitude), GetParam().zones);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, CprNLTest,
    ::testing::Values(NLCase{"Equator", 0.0, 59}, NLCase{"BelowTheFirstTransition", 10.47047129, 59},
                      NLCase{"AtTheFirstTransition", 10.47047130, 58},
                      NLCase{"AtTheFirstTransitionSouth", -10.47047130, 58}, NLCase{"Latitude45", 45.0, 42},
                      NLCase{"Latitude45South", -45.0, 42}, NLCase{"BelowTheSecondLastTransition", 86.53536997, 3},
                      NLCase{"AtTheSecondLastTransition", 86.53536998, 2},
                      NLCase{"BelowTheLastTransition", 86.99999, 2}, NLCase{"AtTheLastTransition", 87.0, 1},
                      NLCase{"AtTheLastTransitionSouth", -87.0, 1}, NLCase{"Pole", 90.0, 1}),
    testing::CaseName());

// The table against the closed form it was computed from, away from the transitions themselves.
TEST(CprNLTest, AgreesWithTheClosedForm) {
  const double pi = std::acos(-1.0);
  for (int hundredths = 0; hundredths < 8700; ++hundredths) {
    // The offset puts the samples midway between hundredths, from 0.005 to 86.995. Both ends
    // matter: at the equator the formula itself gives 60, not 59, and beyond 87 the argument of
    // acos drops below -1 and the result is NaN.
    double latitude = hundredths / 100.0 + 0.005;
    double c = std::cos(pi / 180.0 * latitude);
    int expected = static_cast<int>(std::floor(2 * pi / std::acos(1 - (1 - std::cos(pi / 30)) / (c * c))));
    ASSERT_EQ(Airplane::cprNLFunction(latitude), expected) << latitude;
  }
}

// At 45 degrees there are 42 zones, so 41 for an odd frame and a zone width of 360/41. At 88
// degrees there is just one, and the odd count stays at 1 instead of falling to 0, which would
// make the width a division by zero.
TEST(CprNLTest, NAndDlonTakeOneZoneLessForOddFrames) {
  EXPECT_EQ(Airplane::cprNFunction(45.0, false), 42);
  EXPECT_EQ(Airplane::cprNFunction(45.0, true), 41);
  EXPECT_EQ(Airplane::cprNFunction(88.0, true), 1);
  EXPECT_DOUBLE_EQ(Airplane::cprDlonFunction(45.0, true), 360.0 / 41);
}

struct BearingCase {
  const char* name;
  double lat;
  double lon;
  double bearing;
};

class BearingTest : public ::testing::TestWithParam<BearingCase> {};

// Bearings run clockwise from north in the range from 0 up to 360, so due west is 270 rather than
// -90.
TEST_P(BearingTest, GivesTheInitialBearingFromTheOrigin) {
  GeoEvent start(0, 0, 0.0, 0.0, 0, 0, 0, 0);
  GeoEvent destination(0, 0, GetParam().lat, GetParam().lon, 0, 0, 0, 0);
  EXPECT_NEAR(Airplane::getDirectionFromLocation(start, destination), GetParam().bearing, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Directions, BearingTest,
                         ::testing::Values(BearingCase{"East", 0, 1, 90.0}, BearingCase{"West", 0, -1, 270.0},
                                           BearingCase{"North", 1, 0, 0.0}, BearingCase{"South", -1, 0, 180.0}),
                         testing::CaseName());

// --- screening of resolved positions ---

struct JumpCase {
  const char* name;
  double previousLat, previousLon;
  double lat, lon;
  bool accepted;
};

class AirplaneCprJumpTest : public AirplaneTest, public ::testing::WithParamInterface<JumpCase> {};

// A decoded position sets the reference, then a frame pair resolves to the candidate. Only the
// even frame of the pair can resolve, so the history holds two positions if the candidate is
// accepted and one if not.
TEST_P(AirplaneCprJumpTest, RejectsAPositionMoreThanTwentyDegreesAway) {
  const auto& c = GetParam();
  auto a = plane();
  a->addEvent(decoded(c.previousLat, c.previousLon, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  clock.advance(1000);
  feedPair(*a, c.lat, c.lon);
  EXPECT_EQ(a->eventCount(), c.accepted ? 2u : 1u);
  EXPECT_NEAR(a->latitude(), c.accepted ? c.lat : c.previousLat, 1e-4);
  EXPECT_NEAR(a->longitude(), c.accepted ? c.lon : c.previousLon, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, AirplaneCprJumpTest,
                         ::testing::Values(JumpCase{"Near", 52.0, 4.0, 52.2572, 3.91937, true},
                                           JumpCase{"LatitudeJump", 31.75, 4.0, 52.2572, 3.91937, false},
                                           JumpCase{"LongitudeJump", 52.0, -16.6, 52.2572, 3.91937, false},
                                           JumpCase{"JustInsideLatitude", 32.3, 4.0, 52.2572, 3.91937, true},
                                           JumpCase{"AcrossTheAntimeridianEastward", 0.5, 179.9, 0.5, -179.9, true},
                                           JumpCase{"AcrossTheAntimeridianWestward", 0.5, -179.9, 0.5, 179.9, true},
                                           JumpCase{"FarAcrossTheAntimeridian", 0.5, 150.0, 0.5, -170.0, false}),
                         testing::CaseName());

TEST_F(AirplaneTest, AnAircraftCrossingTheAntimeridianKeepsItsTrack) {
  auto a = plane();
  for (double lon : {179.8, 179.9, -179.95, -179.85, -179.7}) {
    clock.advance(1000);
    feedPair(*a, 0.5, lon);
    EXPECT_NEAR(a->longitude(), lon, 1e-4);
  }
  // That makes 1 + 4 * 2 = 9. The odd frame of a later pair meets the even frame sent 1000 ms
  // earlier, well within the pairing limit.
  EXPECT_EQ(a->eventCount(), 9u);  // after the first pair, both frames of each pair resolve one
}

// The third frame carries the same even values and meets the same odd frame, so it resolves to
// exactly the same numbers. The position is therefore a repeat, which raises the count to 3, as
// for other events sent with 17.
TEST_F(AirplaneTest, ARepeatedResolvedPositionIsCountedNotStored) {
  auto a = plane();
  feedPair(*a, 52.2572, 3.91937);
  auto held = a->latestEvent(EventKind::Geo);
  clock.advance(500);
  auto e = encodeCpr(52.2572, 3.91937, false);
  a->addEvent(frame(true, e.latCpr, e.lonCpr), 17, "", nullptr);
  const auto repeated = a->latestEvent(EventKind::Geo);
  ASSERT_NE(repeated, nullptr);
  EXPECT_TRUE(repeated->isEqual(*held));
  EXPECT_EQ(repeated->repeatCount.load(), 3);
  EXPECT_EQ(repeated->timestamp.load(), clock.nowMs());
  EXPECT_EQ(a->eventCount(), 1u);
}

struct DecodedCase {
  const char* name;
  std::int32_t heading;  // of the aircraft; -1: none ever received
  double lat, lon;
  std::int64_t afterMs;  // positionTime after the previous one's
  bool accepted;
};

class AirplaneDecodedScreeningTest : public AirplaneTest, public ::testing::WithParamInterface<DecodedCase> {};

// The previous position is (10.0, 0.0). Headings are compared with the bearing as the angle
// between the two directions, so 350 and a bearing of 10 are 20 apart.
TEST_P(AirplaneDecodedScreeningTest, AcceptsOnlyANewerPlausiblePosition) {
  const auto& c = GetParam();
  auto a = plane();
  // The heading goes in before the second position because that one is screened against it. A
  // negative value in the table sends no heading at all.
  if (c.heading >= 0) a->addEvent(event<HeadingEvent>(true, static_cast<double>(c.heading)), 99, "", nullptr);
  std::int64_t first = clock.nowMs();
  a->addEvent(decoded(10.0, 0.0, first), DECODED_FEED_DF, "", nullptr);
  // The clock does not move between the two positions, so they differ in positionTime but not in
  // arrival time. The altitude of 36000 marks this event as the second one.
  auto next = std::make_shared<GeoEvent>(clock.nowMs(), 36000, c.lat, c.lon, first + c.afterMs, 0, 450, 0);
  a->addEvent(next, DECODED_FEED_DF, "", nullptr);
  const auto held = std::static_pointer_cast<const GeoEvent>(a->latestEvent(EventKind::Geo));
  ASSERT_NE(held, nullptr);
  // All three fields are compared because a refused row can share one with the held event:
  // SameCoordinates has the same latitude, SamePositionTime the same time.
  EXPECT_EQ(
      held->positionTime == next->positionTime && held->latitude == next->latitude && held->altitude == next->altitude,
      c.accepted);
  EXPECT_EQ(a->latitude(), c.accepted ? c.lat : 10.0);
  // A refused position is dropped whole, so its altitude must not reach the aircraft either.
  EXPECT_EQ(a->altitude(), c.accepted ? 36000 : 35000);
}

// Both limits are inclusive: exactly 20 degrees of latitude passes, and so does a bearing of 0
// against a heading of 90. For HeadingAcrossNorth the bearing is about 6, which is 16 from 350 and
// not 344. In HeadingNinetyOff the step goes due west, so it is in fact 180 from the heading.
INSTANTIATE_TEST_SUITE_P(Cases, AirplaneDecodedScreeningTest,
                         ::testing::Values(DecodedCase{"Northward", 0, 10.1, 0.0, 1000, true},
                                           DecodedCase{"SamePositionTime", 0, 10.1, 0.0, 0, false},
                                           DecodedCase{"OlderPositionTime", 0, 10.1, 0.0, -1000, false},
                                           DecodedCase{"SameCoordinates", 0, 10.0, 0.0, 1000, false},
                                           DecodedCase{"ExactlyTwentyDegrees", 0, 30.0, 0.0, 1000, true},
                                           DecodedCase{"MoreThanTwentyDegrees", 0, 30.5, 0.0, 1000, false},
                                           DecodedCase{"HeadingAcrossNorth", 350, 10.1, 0.01, 1000, true},
                                           DecodedCase{"HeadingNinetyOff", 90, 10.0, -0.1, 1000, false},
                                           DecodedCase{"HeadingExactlyNinetyOff", 90, 10.1, 0.0, 1000, true},
                                           DecodedCase{"NoHeadingYetFlyingSouth", -1, 9.9, 0.0, 1000, false}),
                         testing::CaseName());

// A latitude of -33.9 is more than 20 degrees from the starting value 0.0, so this shows that the
// initial fields are not taken for a previous position. The small positionTime does not matter
// either, as there is nothing to compare it with.
TEST_F(AirplaneTest, TheFirstDecodedPositionIsAlwaysAccepted) {
  auto a = plane();
  a->addEvent(decoded(-33.9, 151.2, 5), DECODED_FEED_DF, "", nullptr);
  EXPECT_EQ(a->latitude(), -33.9);
  EXPECT_EQ(a->longitude(), 151.2);
  EXPECT_EQ(a->altitude(), 35000);
}

// --- geo-event handlers ---

class RecordingHandler final : public IGeoEventHandler {
 public:
  explicit RecordingHandler(bool fail = false) : fail_(fail) {}
  bool Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>& event) override {
    airplane->flight();  // reads the aircraft: must not deadlock
    last = event;
    // Counted before the throw, so a failing handler still shows that it was called.
    ++calls;
    if (fail_) throw std::runtime_error("handler failed");
    return true;
  }
  Json getJson() const override { return Json::object(); }

  std::atomic<int> calls{0};
  std::shared_ptr<GeoEvent> last;

 private:
  bool fail_;
};

TEST_F(AirplaneTest, HandlersHearEachNewResolvedPositionOnce) {
  auto failing = std::make_shared<RecordingHandler>(true);
  auto recording = std::make_shared<RecordingHandler>();
  // The failing handler stands first on purpose: the recording one is reached only if the
  // exception is caught for each handler and does not end the round or escape from addEvent.
  GeoEventHandlers handlers{failing, recording};
  auto a = plane();
  feedPair(*a, 52.2572, 3.91937, 500, &handlers);
  EXPECT_EQ(recording->calls, 1);
  EXPECT_EQ(failing->calls, 1);
  EXPECT_TRUE(sameEvent(recording->last, a->latestEvent(EventKind::Geo)));

  clock.advance(500);
  auto e = encodeCpr(52.2572, 3.91937, false);
  a->addEvent(frame(true, e.latCpr, e.lonCpr), 17, "", &handlers);  // a repeat
  EXPECT_EQ(recording->calls, 1);

  clock.advance(500);
  feedPair(*a, 52.26, 3.92, 500, &handlers);
  // One call came from the first pair. Of the second pair, the odd frame already resolves with the
  // earlier even one, and the even frame resolves again to slightly different numbers, so neither
  // counts as a repeat.
  EXPECT_EQ(recording->calls, 3);  // both frames of the pair resolve a new position
}

// Handlers belong to a single addEvent call and are not remembered. The first position was added
// with none, and it is not reported later when the second call brings some.
TEST_F(AirplaneTest, DecodedPositionsReachHandlersOnlyWhenGiven) {
  auto recording = std::make_shared<RecordingHandler>();
  GeoEventHandlers handlers{recording};
  auto a = plane();
  a->addEvent(decoded(52.0, 4.0, 1), DECODED_FEED_DF, "", nullptr);
  a->addEvent(decoded(52.01, 4.0, 2), DECODED_FEED_DF, "", &handlers);
  EXPECT_EQ(recording->calls, 1);
}

// --- bounds of the history ---

TEST_F(AirplaneTest, AGapOfMoreThanFifteenMinutesDropsThePositionsBeforeIt) {
  auto a = plane(true);
  a->addEvent(decoded(52.0, 4.0, clock.nowMs()), DECODED_FEED_DF, "", nullptr);
  clock.advance(Airplane::TRACK_GAP_MS);
  a->addEvent(decoded(52.1, 4.0, clock.nowMs()), DECODED_FEED_DF, "", nullptr);  // exactly 15 min: kept
  ASSERT_EQ(a->eventCount(), 2u);
  clock.advance(1000);
  auto during = event<IdentityEvent>(7700);
  a->addEvent(during, 4, "", nullptr);
  // The last position is now TRACK_GAP_MS + 1000 old, but the identity event just TRACK_GAP_MS.
  // The gap is measured between positions, so the event in between does not bridge it.
  clock.advance(Airplane::TRACK_GAP_MS);
  auto after = decoded(52.2, 4.0, clock.nowMs());
  a->addEvent(after, DECODED_FEED_DF, "", nullptr);

  auto history = a->events();
  ASSERT_EQ(history.size(), 2u);
  // A pointer comparison: the history holds the very event that was added, not a copy.
  EXPECT_EQ(history[0], during);  // heard after the last position before the gap
  ASSERT_EQ(history[1]->kind(), EventKind::Geo);
  const auto& kept = static_cast<const GeoEvent&>(*history[1]);
  EXPECT_EQ(kept.latitude, after->latitude);
  EXPECT_EQ(kept.positionTime, after->positionTime);
}

TEST_F(AirplaneTest, TheHistoryKeepsTheNewestEntriesUpToItsCap) {
  auto a = plane(true);
  // The squawks run from 0 to HISTORY_CAP + 1 and are all different, since an equal one would
  // count as a repeat and add no entry. Two more than the cap go in, so 0 and 1 fall out and the
  // front is 2.
  for (std::size_t i = 0; i < Airplane::HISTORY_CAP + 2; ++i) {
    a->addEvent(event<IdentityEvent>(static_cast<std::int32_t>(i)), 4, "", nullptr);
  }
  auto history = a->events();
  ASSERT_EQ(history.size(), Airplane::HISTORY_CAP);
  EXPECT_EQ(static_cast<const IdentityEvent&>(*history.front()).squawk, 2);
  EXPECT_EQ(static_cast<const IdentityEvent&>(*history.back()).squawk,
            static_cast<std::int32_t>(Airplane::HISTORY_CAP + 1));
}

// --- the event snapshot of one aircraft ---

TEST_F(AirplaneTest, WritesTheEventsNewerThanTheCursorNewestFirst) {
  auto a = plane(true);
  std::int64_t start = clock.nowMs();
  for (std::int32_t squawk : {1000, 2000, 3000}) {
    a->addEvent(event<IdentityEvent>(squawk), 4, "", nullptr);
    clock.advance(1000);
  }
  JsonWriter out;
  out.beginArray();
  std::int64_t latest = start;
  EXPECT_EQ(a->writeEventsSince(start, out, latest), 2u);  // the one at `start` itself is not newer
  EXPECT_EQ(latest, start + 2000);
  const Json entries = Json::parse(out.endArray().text());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["icao24"], "40621D");
  const Json& events = entries[0]["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["squawk"], 3000);
  EXPECT_EQ(events[1]["squawk"], 2000);
}

TEST_F(AirplaneTest, WithNoEventNewerThanTheCursorNoEntryIsWritten) {
  auto a = plane(true);
  a->addEvent(event<IdentityEvent>(1000), 4, "", nullptr);
  JsonWriter out;
  // The numbers before and after the call show that it leaves the writer untouched: a stray comma
  // or an empty entry would change the final text.
  out.beginArray().integer(1);
  std::int64_t latest = clock.nowMs();
  EXPECT_EQ(a->writeEventsSince(clock.nowMs(), out, latest), 0u);
  EXPECT_EQ(latest, clock.nowMs());
  EXPECT_EQ(out.integer(2).endArray().text(), "[1,2]");
}

// The entry holds each event's own text.
TEST_F(AirplaneTest, WrittenEventsAreTheEventsThemselves) {
  auto a = plane(true);
  std::int64_t start = clock.nowMs();
  clock.advance(1000);
  // The text mixes multi-byte characters, a control byte, a quote and a backslash, and the report
  // below has a very large and a very small float, so a different way of escaping or formatting
  // would show up in the comparison.
  const auto flight = event<FlightEvent>(std::string("Z\xc3\xbcrich \xe2\x9c\x88\x01\"\\"));
  const auto report = event<TrackTurnReport>(0.82f, 1.0e7f, 5.0e-4f, 420, 0);
  a->addEvent(flight, 17, "", nullptr);
  a->addEvent(report, 20, "", nullptr);
  JsonWriter out;
  std::int64_t latest = start;
  ASSERT_EQ(a->writeEventsSince(start, out, latest), 2u);
  JsonWriter expected;
  expected.beginObject().key("icao24").string("40621D").key("events").beginArray();
  // The report comes first although both events have the same time: among equal times, the one
  // added later counts as the newer.
  report->writeJson(expected);
  flight->writeJson(expected);
  EXPECT_EQ(out.text(), expected.endArray().endObject().text());
}

}  // namespace
}  // namespace planemux
