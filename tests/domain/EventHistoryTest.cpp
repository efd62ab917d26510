#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "domain/Airplane.h"
#include "domain/EventHistory.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/CprEncoder.h"
#include "helpers/ManualClock.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

constexpr std::int64_t T0 = 1'700'000'000'000;

struct PositionCase {
  const char* name;
  std::int64_t timestamp;
  std::int64_t positionTime;
  double latitude;
  double longitude;
  std::int32_t altitude;
  std::int32_t heading;
  std::int32_t speed;
  std::int32_t vspeed;
};

// Values that fit a compact entry and values that each overflow one of its fields, after a
// first position that sets the base of the offsets.
class PositionRoundTripTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionRoundTripTest, TheHistoryHandsBackExactlyTheValuesItWasGiven) {
  const PositionCase& c = GetParam();
  EventHistory history;
  history.pushEvent(std::make_shared<GeoEvent>(T0, 1000, 50.0, 4.0, T0, 90, 400, 0));
  history.pushEvent(std::make_shared<GeoEvent>(c.timestamp, c.altitude, c.latitude, c.longitude, c.positionTime,
                                               c.heading, c.speed, c.vspeed));
  history.pushEvent(std::make_shared<IdentityEvent>(T0, 7700));
  std::vector<PositionRecord> positions;
  history.forEach([&](const EventHistory::Item& item) {
    if (item.isPosition()) positions.push_back(item.position());
  });
  ASSERT_EQ(positions.size(), 2u);
  const PositionRecord& p = positions[1];
  EXPECT_EQ(p.timestamp, c.timestamp);
  EXPECT_EQ(p.positionTime, c.positionTime);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p.latitude), std::bit_cast<std::uint64_t>(c.latitude));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p.longitude), std::bit_cast<std::uint64_t>(c.longitude));
  EXPECT_EQ(p.altitude, c.altitude);
  EXPECT_EQ(p.heading, c.heading);
  EXPECT_EQ(p.speed, c.speed);
  EXPECT_EQ(p.vspeed, c.vspeed);
  EXPECT_EQ(positions[0].altitude, 1000);  // the neighbour is untouched
}

constexpr std::int32_t I32_MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t I32_MIN = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Values, PositionRoundTripTest,
    ::testing::Values(PositionCase{"Typical", T0 + 500, T0 + 500, 52.3123456789, 4.7654321, 37025, 359, 451, -1344},
                      PositionCase{"NegativeZeroAndTinyCoordinates", T0, T0, -0.0, 4.9e-324, 0, 0, 0, 0},
                      PositionCase{"HighestAndLowestCompactAltitude", T0, T0, 1.0, 2.0, 4194303, 511, 32767, -32767},
                      PositionCase{"AltitudeBeyondItsField", T0, T0, 1.0, 2.0, 4194304, 10, 10, 10},
                      PositionCase{"AltitudeBelowItsField", T0, T0, 1.0, 2.0, -4194305, 10, 10, 10},
                      PositionCase{"NegativeAltitudeInItsField", T0, T0, 1.0, 2.0, -1200, 10, 10, 10},
                      PositionCase{"NegativeHeading", T0, T0, 1.0, 2.0, 100, -5, 10, 10},
                      PositionCase{"HeadingBeyondItsField", T0, T0, 1.0, 2.0, 100, 512, 10, 10},
                      PositionCase{"SpeedBeyondItsField", T0, T0, 1.0, 2.0, 100, 10, 40000, 10},
                      PositionCase{"LowestSpeed", T0, T0, 1.0, 2.0, 100, 10, -32768, 10},
                      PositionCase{"VerticalSpeedBeyondItsField", T0, T0, 1.0, 2.0, 100, 10, 10, I32_MIN},
                      PositionCase{"IntegerExtremes", T0, T0, 1.0, 2.0, I32_MAX, I32_MAX, I32_MAX, I32_MAX},
                      PositionCase{"PositionTimeLongAfterTheFirst", T0 + 30LL * 86'400'000, T0 + 30LL * 86'400'000, 1.0,
                                   2.0, 100, 10, 10, 10},
                      PositionCase{"PositionTimeBeforeTheFirst", T0, T0 - 60'000, 1.0, 2.0, 100, 10, 10, 10},
                      PositionCase{"TimestampLongAfterThePositionTime", T0 + 40LL * 86'400'000, T0, 1.0, 2.0, 100, 10,
                                   10, 10},
                      PositionCase{"TimesAtTheEndsOfTheRange", std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min(), 1.0, 2.0, 100, 10, 10, 10}),
    testing::CaseName());

// A model of the history: what each entry was, in order.
std::string describe(const EventHistory::Item& item) {
  if (item.isPosition()) return "geo " + std::to_string(item.position().altitude);
  return "squawk " + std::to_string(static_cast<const IdentityEvent&>(*item.event()).squawk);
}

TEST(EventHistoryTest, DroppingTheOldestKeepsOrderAndEventsAcrossBlocks) {
  EventHistory history;
  std::deque<std::string> model;
  for (int i = 0; i < 500; ++i) {
    // Mostly positions, every third or seventh entry another event, and now and then a position
    // that does not fit a compact entry.
    if (i % 3 == 0 || i % 7 == 0) {
      history.pushEvent(std::make_shared<IdentityEvent>(T0 + i, i));
      model.push_back("squawk " + std::to_string(i));
    } else {
      const std::int32_t heading = i % 11 == 0 ? -1 : 90;
      history.pushEvent(std::make_shared<GeoEvent>(T0 + i, i, 50.0, 4.0, T0 + i, heading, 400, 0));
      model.push_back("geo " + std::to_string(i));
    }
    if (i % 50 == 49) {
      const std::size_t drop = static_cast<std::size_t>(i % 37);
      history.dropOldest(drop);
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(drop));
    }
  }
  std::vector<std::string> forward;
  history.forEach([&](const EventHistory::Item& item) { forward.push_back(describe(item)); });
  EXPECT_EQ(forward, std::vector<std::string>(model.begin(), model.end()));
  std::vector<std::string> backward;
  history.forEachNewestFirst([&](const EventHistory::Item& item) {
    backward.push_back(describe(item));
    return true;
  });
  EXPECT_EQ(backward, std::vector<std::string>(model.rbegin(), model.rend()));
  EXPECT_EQ(history.size(), model.size());
}

TEST(EventHistoryTest, DroppingThroughTheNewestPositionKeepsWhatCameAfterIt) {
  EventHistory history;
  history.pushEvent(std::make_shared<GeoEvent>(T0, 1, 50.0, 4.0, T0, 0, 0, 0));
  history.pushEvent(std::make_shared<IdentityEvent>(T0, 1));
  history.pushEvent(std::make_shared<GeoEvent>(T0, 2, 50.0, 4.0, T0, 0, 0, 0));
  history.pushEvent(std::make_shared<IdentityEvent>(T0, 2));
  history.pushEvent(std::make_shared<IdentityEvent>(T0, 3));
  history.dropThroughNewestPosition();
  std::vector<std::string> kept;
  history.forEach([&](const EventHistory::Item& item) { kept.push_back(describe(item)); });
  EXPECT_EQ(kept, (std::vector<std::string>{"squawk 2", "squawk 3"}));
}

class AirplaneHistoryTest : public ::testing::Test {
 protected:
  // An even and an odd frame of one position, 500 ms apart: resolves it.
  void feedPair(Airplane& a, double latitude, double longitude) {
    const auto even = testing::encodeCpr(latitude, longitude, false);
    const auto odd = testing::encodeCpr(latitude, longitude, true);
    a.addEvent(PositionEvent(clock.nowMs(), true, even.latCpr, even.lonCpr), 17, "", nullptr);
    clock.advance(500);
    a.addEvent(PositionEvent(clock.nowMs(), false, odd.latCpr, odd.lonCpr), 17, "", nullptr);
  }
  testing::ManualClock clock;
};

TEST_F(AirplaneHistoryTest, ARepeatedPositionRefreshesTheTimestampTheEventSnapshotSees) {
  auto a = std::make_shared<Airplane>(0x40621D, std::nullopt, false, clock);
  feedPair(*a, 52.0, 4.0);
  ASSERT_EQ(a->eventCount(), 1u);
  const std::int64_t stored = clock.nowMs();
  clock.advance(3000);
  const auto odd = testing::encodeCpr(52.0, 4.0, true);
  a->addEvent(PositionEvent(clock.nowMs(), false, odd.latCpr, odd.lonCpr), 17, "", nullptr);  // the same position
  ASSERT_EQ(a->eventCount(), 1u);

  JsonWriter out;
  std::int64_t latest = stored;
  EXPECT_EQ(a->writeEventsSince(stored, out, latest), 1u);
  EXPECT_EQ(latest, stored + 3000);
  EXPECT_EQ(a->events().front()->timestamp.load(), stored + 3000);
  EXPECT_EQ(a->latestEvent(EventKind::Geo)->repeatCount.load(), 3);
}

TEST_F(AirplaneHistoryTest, ARefreshedPositionStaysTheNewestAfterLaterOnesArrive) {
  auto a = std::make_shared<Airplane>(0x40621D, std::nullopt, false, clock);
  feedPair(*a, 52.0, 4.0);
  const std::int64_t first = clock.nowMs();
  clock.advance(3000);
  feedPair(*a, 52.001, 4.0);
  const std::int64_t second = clock.nowMs();
  ASSERT_EQ(a->eventCount(), 3u);  // the even frame of the second pair resolved one too
  std::vector<std::int64_t> timestamps;
  for (const auto& event : a->events()) timestamps.push_back(event->timestamp.load());
  EXPECT_EQ(timestamps.front(), first);
  EXPECT_EQ(timestamps.back(), second);
}

TEST_F(AirplaneHistoryTest, AnEventHandedAsAValueIsKeptAsACopyAndARepeatKeepsTheHeldOne) {
  auto a = std::make_shared<Airplane>(0x40621D, std::nullopt, true, clock);
  const AltitudeEvent heard(clock.nowMs(), 35000, AltitudeEvent::UNITS::UNIT_FEET);
  a->addEvent(heard, 17, "", nullptr);
  const auto held = a->latestEvent(EventKind::Altitude);
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held.get(), &heard);
  clock.advance(1000);
  a->addEvent(AltitudeEvent(clock.nowMs(), 35000, AltitudeEvent::UNITS::UNIT_FEET), 17, "", nullptr);
  const auto repeated = a->latestEvent(EventKind::Altitude);
  ASSERT_NE(repeated, nullptr);
  EXPECT_TRUE(repeated->isEqual(*held));
  EXPECT_EQ(repeated->repeatCount.load(), 3);
  EXPECT_EQ(repeated->timestamp.load(), clock.nowMs());
  EXPECT_EQ(a->eventCount(), 1u);
  EXPECT_EQ(heard.repeatCount.load(), 1);  // the caller's value is never touched
}

}  // namespace
}  // namespace planemux
