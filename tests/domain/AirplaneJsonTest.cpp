/*
 * Checks the app and search documents of an aircraft against text written out by hand, and the
 * ordering of AirplaneWithDistance. The fixture owns a manual clock and builds aircraft by adding
 * events at set times; the tests then move the clock and write the documents. Whole documents are
 * compared as strings, which also fixes key order and number format, while the staleness and track
 * cases parse the text and look at single values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "domain/Airplane.h"
#include "domain/AirplaneWithDistance.h"
#include "domain/Events.h"
#include "helpers/AirplaneDocuments.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"

namespace planemux {
namespace {

using testing::appDocument;
using testing::ManualClock;
using testing::searchDocument;

constexpr std::int64_t T0 = 1'700'000'000'000;
constexpr std::int64_t HOUR = 3'600'000;

class AirplaneJsonTest : public ::testing::Test {
 protected:
  // A fixed aircraft: everything heard at T0, its position at T0 + 500, its reports at T0 + 1000.
  std::shared_ptr<Airplane> fixedAircraft(std::optional<std::string> color = std::string("#00ff00")) {
    // The position carries heading 91 and speed 451, while the events before it say 90.7 and
    // 450.5. The documents show 90 and 450 at the top and 91.0 and 451.0 in the track, so the two
    // sources can be told apart. The clock is left at T0 + 1000.
    auto a = std::make_shared<Airplane>(0x4840D6, std::move(color), false, clock);
    add(*a, std::make_shared<FlightEvent>(T0, "KLM1023"));
    add(*a, std::make_shared<AltitudeEvent>(T0, 35000, AltitudeEvent::UNITS::UNIT_FEET));
    add(*a, std::make_shared<SpeedEvent>(T0, true, -64.0, 450.5));
    add(*a, std::make_shared<HeadingEvent>(T0, true, 90.7));
    add(*a, std::make_shared<IdentityEvent>(T0, 1200));
    clock.set(T0 + 500);
    add(*a, std::make_shared<GeoEvent>(T0 + 500, 35000, 52.2572, 3.91937, T0 + 500, 91, 451, -64));
    clock.set(T0 + 1000);
    add(*a, std::make_shared<VerticalIntentionEvent>(T0 + 1000, 1013.2f, 36000, 35000, 3, true, false, false));
    add(*a, std::make_shared<TrackTurnReport>(T0 + 1000, -5.2f, 90.5f, 0.25f, 420, 430));
    add(*a, std::make_shared<HeadingSpeedReport>(T0 + 1000, 88.5f, 0.82f, 280, -64, 0));
    return a;
  }
  static void add(Airplane& a, std::shared_ptr<ADSBEvent> event) { a.addEvent(std::move(event), 17, "", nullptr); }
  // Decoded positions heading north, `count` of them `spacingMs` apart from `start`.
  void flyNorth(Airplane& a, std::int64_t start, int count, std::int64_t spacingMs) {
    // The clock is not moved here; a test that wants the documents read at a later time sets it
    // itself.
    for (int i = 0; i < count; ++i) {
      std::int64_t t = start + i * spacingMs;
      add(a, std::make_shared<GeoEvent>(t, 30000, 40.0 + i * 0.001, 4.0, t, 0, 400, 0));
    }
  }

  ManualClock clock{T0};
};

// Left without its closing brace, so a test can add either "}" or a track. The nested reports give
// their timestamp in seconds, the document itself in milliseconds. They also leave out the false
// flags, the roll angle and the two vertical rates, which the search document does write. "events"
// is 1 although nine events were added.
constexpr const char* FIXED_HEAD =
    R"({"icao":"4840D6","flight":"KLM1023","altitude":35000,"altitudeUnit":"ft","speed":450,"verticalSpeed":-64,)"
    R"("heading":90,"latitude":52.2572,"longitude":3.91937,"timestamp":1700000001000,"events":1,"squawk":1200,)"
    R"("color":"#00ff00",)"
    R"("verticalIntention":{"type":"vertical_intention_event","timestamp":1700000001,"mcpAltitude":36000,)"
    R"("fmsAltitude":35000,"targetAltitudeSource":3,"pressure":1013.2,"mcpVnav":true},)"
    R"("trackReport":{"type":"track_turn_report","timestamp":1700000001,"groundSpeed":420,"trueSpeed":430,)"
    R"("trackAngle":90.5,"trackAngleRate":0.25},)"
    R"("headingReport":{"type":"heading_speed_report","timestamp":1700000001,"indicatedAirspeed":280,)"
    R"("magneticHeading":88.5,"machNumber":0.82},)"
    R"("latestSurveillance":1700000001000)";

TEST_F(AirplaneJsonTest, WritesTheAppDocumentOfAFixedAircraft) {
  auto a = fixedAircraft();
  EXPECT_EQ(appDocument(*a, false), std::string(FIXED_HEAD) + "}");
  EXPECT_EQ(appDocument(*a, true),
            std::string(FIXED_HEAD) +
                R"(,"track":[{"latitude":52.2572,"longitude":3.91937,"altitude":35000.0,"heading":91.0,"speed":451.0,)"
                R"("vspeed":-64.0,"timestamp":1700000000500}]})");
}

TEST_F(AirplaneJsonTest, WritesTheSearchDocumentOfAFixedAircraftWithEveryReportField) {
  auto a = fixedAircraft();
  EXPECT_EQ(
      searchDocument(*a),
      R"({"icao":"4840D6","flight":"KLM1023","altitude":35000,"altitudeUnit":"ft","speed":450,"verticalSpeed":-64,)"
      R"("heading":90,"location":[3.91937,52.2572],"timestamp":1700000001000,"squawk":1200,)"
      R"("fmsAltitude":35000,"mcpAltitude":36000,"pressure":1013.2,"mcpAltHold":false,"mcpApproach":false,)"
      R"("mcpVnav":true,"targetAltitudeSource":3,)"
      R"("groundSpeed":420,"trueSpeed":430,"rollAngle":-5.2,"trackAngle":90.5,"trackAngleRate":0.25,)"
      R"("barometricAltitudeRate":-64,"indicatedAirspeed":280,"inertialVerticalRate":0,"machNumber":0.82,)"
      R"("magneticHeading":88.5,"latestSurveillance":1700000001000})");
}

// Without a position, latitude and longitude are still written as 0.0 and the track as an empty
// array. Colour, reports and "latestSurveillance" are left out entirely.
TEST_F(AirplaneJsonTest, AnAircraftHeardOnlyThroughRepliesHasNoPositionNoReportsAndNoColour) {
  Airplane a(0x00ABCD, std::nullopt, false, clock);
  add(a, std::make_shared<IdentityEvent>(T0, 7700));
  EXPECT_EQ(appDocument(a, true),
            R"({"icao":"00ABCD","flight":"","altitude":0,"altitudeUnit":"ft","speed":0,"verticalSpeed":0,"heading":0,)"
            R"("latitude":0.0,"longitude":0.0,"timestamp":1700000000000,"events":0,"squawk":7700,"track":[]})");
  EXPECT_EQ(searchDocument(a),
            R"({"icao":"00ABCD","flight":"","altitude":0,"altitudeUnit":"ft","speed":0,"verticalSpeed":0,"heading":0,)"
            R"("location":[0.0,0.0],"timestamp":1700000000000,"squawk":7700})");
}

TEST_F(AirplaneJsonTest, AnEmptyColourIsStillWritten) {
  Airplane a(0x00ABCD, std::string(), false, clock);
  EXPECT_EQ(Json::parse(appDocument(a, false))["color"], "");
}

struct StaleCase {
  const char* name;
  std::int64_t ageMs;  // of the newest position
  bool appShows;
  bool searchShows;
};

class AirplaneStalenessTest : public AirplaneJsonTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(AirplaneStalenessTest, HidesAnOldPosition) {
  auto a = fixedAircraft();
  // Counts from the position at T0 + 500, not from the last event. For age 0 this sets the clock
  // back behind the reports at T0 + 1000.
  clock.set(T0 + 500 + GetParam().ageMs);
  Json app = Json::parse(appDocument(*a, false));
  Json search = Json::parse(searchDocument(*a));
  EXPECT_EQ(app["latitude"], GetParam().appShows ? 52.2572 : 0.0);
  EXPECT_EQ(app["longitude"], GetParam().appShows ? 3.91937 : 0.0);
  // Compared as text, so the order longitude, latitude and the form 0.0 are checked too.
  EXPECT_EQ(writeJson(search["location"]), GetParam().searchShows ? "[3.91937,52.2572]" : "[0.0,0.0]");
}

// Both limits are inclusive: at 900,000 ms the search document still shows the position and one
// millisecond later it does not. The app document does the same at three hours.
INSTANTIATE_TEST_SUITE_P(Ages, AirplaneStalenessTest,
                         ::testing::Values(StaleCase{"New", 0, true, true},
                                           StaleCase{"FifteenMinutes", 900000, true, true},
                                           StaleCase{"OverFifteenMinutes", 900001, true, false},
                                           StaleCase{"TwoHours", 2 * HOUR, true, false},
                                           StaleCase{"ThreeHours", 3 * HOUR, true, false},
                                           StaleCase{"OverThreeHours", 3 * HOUR + 1, false, false}),
                         testing::CaseName());

TEST_F(AirplaneJsonTest, TheTrackRestartsAfterAGapOfMoreThanFifteenMinutes) {
  Airplane a(0x4840D6, std::nullopt, false, clock);
  std::int64_t ten = T0;
  // The gaps are 5 and 25 minutes. The second is over the limit and drops both earlier points, so
  // only the one at minute 30 is left.
  for (std::int64_t minute : {0, 5, 30}) {
    std::int64_t t = ten + minute * 60000;
    clock.set(t);
    add(a, std::make_shared<GeoEvent>(t, 30000, 40.0 + minute * 0.01, 4.0, t, 0, 400, 0));
  }
  Json track = Json::parse(appDocument(a, true))["track"];
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(track[0]["timestamp"], ten + 30 * 60000);
}

TEST_F(AirplaneJsonTest, AGapOfExactlyFifteenMinutesKeepsTheTrack) {
  Airplane a(0x4840D6, std::nullopt, false, clock);
  // Points at 0, 15 and 30 minutes: the limit applies to each gap, not to the length of the track.
  flyNorth(a, T0, 3, Airplane::TRACK_GAP_MS);
  clock.set(T0 + 2 * Airplane::TRACK_GAP_MS);
  EXPECT_EQ(Json::parse(appDocument(a, true))["track"].size(), 3u);
}

struct ThinCase {
  const char* name;
  int points;
  std::size_t written;
  std::int64_t secondPointMinute;
};

class AirplaneTrackThinningTest : public AirplaneJsonTest, public ::testing::WithParamInterface<ThinCase> {};

// Points one minute apart; above 500 the track keeps the first, the points that pass each step
// of (last - first) / 500, and the last.
TEST_P(AirplaneTrackThinningTest, ThinsLongTracks) {
  Airplane a(0x4840D6, std::nullopt, false, clock);
  flyNorth(a, T0, GetParam().points, 60000);
  Json track = Json::parse(appDocument(a, true))["track"];
  // Asserted rather than expected, because the lines below index into the track.
  ASSERT_EQ(track.size(), GetParam().written);
  EXPECT_EQ(track.front()["timestamp"], T0);
  EXPECT_EQ(track[1]["timestamp"], T0 + GetParam().secondPointMinute * 60000);
  EXPECT_EQ(track.back()["timestamp"], T0 + (GetParam().points - 1) * 60000LL);
  for (std::size_t i = 1; i < track.size(); ++i) {
    // Strictly rising times also show that no point, the last one included, is written twice.
    ASSERT_GT(track[i]["timestamp"].get<std::int64_t>(), track[i - 1]["timestamp"].get<std::int64_t>());
  }
}

// With 501 points the step is 500 / 500 = 1 minute. The point at minute 1 is not past the first
// mark, so it alone is dropped and 500 remain. With 600 the step is 71,880 ms: 499 marks are
// passed before the last point, which with the two ends makes 501, one more than the length that
// starts the thinning.
INSTANTIATE_TEST_SUITE_P(Lengths, AirplaneTrackThinningTest,
                         ::testing::Values(ThinCase{"Points500Kept", 500, 500, 1},
                                           ThinCase{"Points501Thinned", 501, 500, 2},
                                           ThinCase{"Points600Thinned", 600, 501, 2}),
                         testing::CaseName());

// --- AirplaneWithDistance ---

TEST(AirplaneWithDistanceTest, ComparesByDistance) {
  // The comparison looks at the distance alone, so no aircraft is needed.
  AirplaneWithDistance near{nullptr, 1.5};
  AirplaneWithDistance far{nullptr, 20.0};
  AirplaneWithDistance alsoNear{nullptr, 1.5};
  EXPECT_LT(near.compareTo(far), 0);
  EXPECT_GT(far.compareTo(near), 0);
  EXPECT_EQ(near.compareTo(alsoNear), 0);
}

TEST(AirplaneWithDistanceTest, SortingEqualAndUnknownDistancesNeverFails) {
  ManualClock clock;
  std::vector<AirplaneWithDistance> pairs;
  // A plain < on doubles is no valid sort order once NaN is present, and std::stable_sort with
  // such an order is undefined behaviour. The comparison therefore has to give NaN a fixed place,
  // which is last.
  const double distances[] = {5.0, 1.0, std::nan(""), 5.0, 0.0, 5.0, -0.0, 1.0, std::nan(""), 3.0};
  for (int i = 0; i < 10; ++i) {
    // The address is the index in the list, so the sorted addresses show where each entry came
    // from.
    pairs.push_back({std::make_shared<Airplane>(i, std::nullopt, false, clock), distances[i]});
  }
  std::stable_sort(pairs.begin(), pairs.end());
  std::vector<int> order;
  for (const auto& p : pairs) order.push_back(p.airplane->icao24());
  // Equal distances keep their input order: 0.0 and -0.0 count as equal and stay 4, 6, the three
  // 5.0 stay 0, 3, 5, and the two NaN end the list as 2, 8.
  EXPECT_EQ(order, (std::vector<int>{4, 6, 1, 7, 9, 0, 3, 5, 2, 8}));
}

}  // namespace
}  // namespace planemux
