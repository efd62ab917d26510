// Expiry finds aircraft through an index of their last activity, which decoders refresh without
// the table lock. These cases check that it removes exactly the aircraft a look at every
// aircraft's current time would remove, and says so in the same lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ManualClock;
using ::testing::UnorderedElementsAreArray;

// Matches the default timeout of 300 seconds, which the table uses here because no test in this
// group sets airplane.timeout. An aircraft aged exactly this much stays; one millisecond more and
// it goes.
constexpr std::int64_t LIMIT_MS = 300'000;

constexpr const char* AIRPORTS =
    "1,\"Schiphol\",\"Amsterdam\",\"NL\",\"AMS\",\"EHAM\",52.308601,4.76389,-11,\\N,\"U\"\n"
    "2,\"North\",\"A\",\"US\",\"AAA\",\"KAAA\",43.6,0.0,0,\\N,\"U\"\n";

class AirplaneExpiryTest : public ::testing::Test {
 protected:
  AirplaneExpiryTest() { console.clear(); }

  AirplanePtr create(std::int32_t icao24) { return table.getAirplane(icao24, 17, true, true, std::nullopt); }
  void touch(std::int32_t icao24) { table.getAirplane(icao24, 17, false, true, std::nullopt); }
  // The number runs from 1000 to 7999 before it repeats, so one event never carries the same value
  // as the one before it.
  void event(const AirplanePtr& a) {
    a->addEvent(std::make_shared<IdentityEvent>(clock.nowMs(), 1000 + (squawk_++ % 7000)), 4, "", nullptr);
  }
  std::vector<std::string> removedLines() const {
    std::vector<std::string> out;
    for (const auto& line : console.lines()) {
      if (line.rfind("Removed ", 0) == 0) out.push_back(line);
    }
    return out;
  }
  // Looks up with creation and touching both off, so that checking neither adds an aircraft nor
  // renews its activity.
  std::set<std::int32_t> present(const std::vector<std::int32_t>& addresses) {
    std::set<std::int32_t> out;
    for (auto icao24 : addresses) {
      if (table.getAirplane(icao24, 17, false, false, std::nullopt)) out.insert(icao24);
    }
    return out;
  }

  ManualClock clock;
  StatManager stats{clock};
  ConsoleCapture console;
  AirplaneController table{clock, stats, "", AIRPORTS};
  int squawk_ = 0;
};

// How an aircraft's activity moves after it was filed, and when it then goes.
struct RefreshCase {
  const char* name;
  bool byEvent;              // an accepted event instead of a touching lookup
  std::int64_t refreshAtMs;  // after the creation
};

class AirplaneRefreshTest : public AirplaneExpiryTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(AirplaneRefreshTest, ARefreshedAircraftExpiresFromItsLatestActivity) {
  auto a = create(0x111111);
  create(0x222222);
  clock.advance(GetParam().refreshAtMs);
  if (GetParam().byEvent) {
    event(a);
  } else {
    touch(0x111111);
  }
  // Sets the clock to 300001 ms after the creation, whatever the refresh time was: from 1 in one
  // case, from 300000 in the other. 222222 was never refreshed and is now due, while 111111 is
  // not.
  clock.set(clock.nowMs() - GetParam().refreshAtMs + LIMIT_MS + 1);
  console.clear();
  table.CleanupAirplanes();
  EXPECT_THAT(removedLines(), ElementsAre("Removed 222222 (total 1)"));
  clock.advance(GetParam().refreshAtMs - 1);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 1u);  // exactly the limit since the refresh: stays
  clock.advance(1);
  table.CleanupAirplanes();
  EXPECT_THAT(removedLines(), ElementsAre("Removed 222222 (total 1)", "Removed 111111 (total 0)"));
}

INSTANTIATE_TEST_SUITE_P(Refreshes, AirplaneRefreshTest,
                         ::testing::Values(RefreshCase{"TouchedSoonAfter", false, 1},
                                           RefreshCase{"TouchedJustBeforeItWouldExpire", false, LIMIT_MS},
                                           RefreshCase{"EventSoonAfter", true, 1},
                                           RefreshCase{"EventJustBeforeItWouldExpire", true, LIMIT_MS}),
                         testing::CaseName());

TEST_F(AirplaneExpiryTest, AircraftOfEqualTimesGoTogetherAndNotBefore) {
  std::vector<std::int32_t> addresses;
  for (std::int32_t i = 1; i <= 5; ++i) addresses.push_back(i);
  for (auto icao24 : addresses) create(icao24);
  create(6);
  clock.advance(LIMIT_MS);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 6u);
  clock.advance(1);
  console.clear();
  table.CleanupAirplanes();
  auto lines = removedLines();
  ASSERT_EQ(lines.size(), 6u);
  std::vector<std::string> addressesRemoved;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // "Removed " and the six-digit address fill 14 characters, so the total starts there. It
    // counts down from 5 to 0, while the order of the addresses is left open.
    EXPECT_EQ(lines[i].substr(14), " (total " + std::to_string(5 - i) + ")");
    addressesRemoved.push_back(lines[i].substr(8, 6));
  }
  EXPECT_THAT(addressesRemoved,
              UnorderedElementsAreArray({"000001", "000002", "000003", "000004", "000005", "000006"}));
}

TEST_F(AirplaneExpiryTest, AnAirportChangeEmptiesTheIndexWithTheTable) {
  ASSERT_TRUE(table.setAirportIcao("EHAM"));
  create(1);
  create(2);
  clock.advance(1000);
  ASSERT_TRUE(table.setAirportIcao("KAAA"));
  ASSERT_EQ(table.size(), 0u);
  create(2);  // the same address again, filed afresh
  create(3);
  clock.advance(LIMIT_MS);
  console.clear();
  // Counted from the first creations this is 301000 ms, so an entry left over from before the
  // airport change would be due. The two aircraft now in the table were filed at 1000 and are
  // exactly 300000 ms old.
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 2u);
  clock.advance(1);
  table.CleanupAirplanes();
  auto lines = removedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT((std::vector<std::string>{lines[0].substr(8, 6), lines[1].substr(8, 6)}),
              UnorderedElementsAreArray({"000002", "000003"}));
  EXPECT_EQ(lines[0].substr(14), " (total 1)");
  EXPECT_EQ(lines[1].substr(14), " (total 0)");
  EXPECT_EQ(table.size(), 0u);
}

TEST_F(AirplaneExpiryTest, AnUncachedListRemovesExpiredAircraftAndACachedOneDoesNot) {
  create(1);
  auto refreshed = create(2);
  clock.advance(LIMIT_MS - 10);
  event(refreshed);
  // Built at 299990 ms and asked for again at 300001, well inside its five seconds. By then
  // aircraft 1 is due, while aircraft 2 was refreshed 11 ms earlier.
  auto cached = table.getAirplanesByType(SELECT_ALL, "", 5);
  clock.advance(11);
  console.clear();
  EXPECT_EQ(table.getAirplanesByType(SELECT_ALL, "", 5), cached);  // from the cache: no expiry
  EXPECT_EQ(table.size(), 2u);
  auto list = table.getAirplanesByType(SELECT_ALL, "", 0);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front()->icao24(), 2);
  EXPECT_THAT(removedLines(), ElementsAre("Removed 000001 (total 1)"));
}

TEST_F(AirplaneExpiryTest, AfterTheClockStepsBackAircraftExpireFromTheirNewTimes) {
  create(1);
  create(2);
  clock.advance(-3'600'000);  // an hour back
  // Moves the activity of 1 to an earlier time than the one it was filed under, so the index can't
  // rely on times only growing. Aircraft 2 keeps its old time, now an hour ahead, which gives it a
  // negative age.
  touch(1);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 2u);
  clock.advance(LIMIT_MS + 1);
  console.clear();
  table.CleanupAirplanes();
  // A look at every aircraft: 1 was seen an hour "earlier" and is now old; 2 lies in the future.
  EXPECT_THAT(removedLines(), ElementsAre("Removed 000001 (total 1)"));
}

// Random creations (past one hundred aircraft, so that creations expire too), refreshes, clock
// moves and expiries, each compared with a look at every aircraft's current time just before it.
TEST_F(AirplaneExpiryTest, RemovesWhatALookAtEveryAircraftWouldRemove) {
  // The fixed seed gives the same numbers on every run, so a failing step can be reached again.
  std::mt19937 random(20261221);
  std::map<std::int32_t, AirplanePtr> known;
  std::int32_t next = 0x100;
  // Works out the survivors from known before expire runs, compares them with what the table still
  // holds, then drops the rest from known so that both agree for the next step. An aircraft
  // created inside expire is not in known yet and takes no part in the comparison.
  auto expectAfter = [&](int step, const std::function<void()>& expire) {
    std::vector<std::int32_t> addresses;
    std::set<std::int32_t> expected;
    for (const auto& [icao24, airplane] : known) {
      addresses.push_back(icao24);
      if (clock.nowMs() - airplane->lastUpdateTime() <= LIMIT_MS) expected.insert(icao24);
    }
    expire();
    ASSERT_EQ(present(addresses), expected) << "at step " << step;
    for (auto it = known.begin(); it != known.end();) it = expected.count(it->first) ? std::next(it) : known.erase(it);
  };
  auto any = [&] { return std::next(known.begin(), static_cast<long>(random() % known.size())); };
  for (int step = 0; step < 6000; ++step) {
    switch (random() % 8) {
      case 0:
      case 1:
      case 2:
        // Above the threshold a creation also expires aircraft, so it goes through expectAfter.
        // The condition has to follow the table's own rule, or known would keep aircraft the table
        // has dropped.
        if (table.size() > AirplaneController::CLEANUP_THRESHOLD) {
          AirplanePtr created;
          expectAfter(step, [&] { created = create(next); });
          known[next] = created;
        } else {
          known[next] = create(next);
        }
        ++next;
        break;
      case 3:
        // This can hit an aircraft past the limit but not yet cleaned up; the touch renews it, and
        // the next expiry must keep to the new time.
        if (!known.empty()) touch(any()->first);
        break;
      case 4:
        if (!known.empty()) event(any()->second);
        break;
      // Moves by at most 29999 ms, so an aircraft needs at least eleven moves to pass the limit.
      case 5: clock.advance(static_cast<std::int64_t>(random() % 30'000)); break;
      case 6: expectAfter(step, [&] { table.CleanupAirplanes(); }); break;
      // A lifetime of 0 rules out the cache, so the list call has to perform the expiry.
      default: expectAfter(step, [&] { table.getAirplanesByType(SELECT_ALL, "", 0); }); break;
    }
  }
}

}  // namespace
}  // namespace planemux
