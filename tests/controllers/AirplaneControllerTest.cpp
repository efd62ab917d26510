/*
 * Pins down the aircraft table call by call on a clock that the tests move by hand. A small set of
 * aircraft and airport rows, one for each loading rule, feeds the fixture's table; the tests then
 * create aircraft, add events, advance the clock and compare lists, console lines and counters.
 * Expiry, the list cache and the event snapshot all depend on that clock, so limits are tested to
 * the millisecond. The fixture clears the loading messages first, which lets a test compare the
 * complete console output of its own calls. Properties are global, so tests that set one also
 * clear it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/Properties.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ManualClock;
using ::testing::UnorderedElementsAre;

// The fifth field is the address, the sixth the in-use flag and the seventh the registration. Six
// rows pass the checks, 1 to 5 and 10, and two of them share 4840D6, which leaves five addresses.
constexpr const char* AIRCRAFTS =
    "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n"
    "2,Airbus,A320,1234,40621D,1,G-EUUA,A320,British Airways,BAW,2001,0\r\n"
    "3,Boeing,737-900,30358,4840D6,1,PH-BXO,B739,KLM Royal Dutch Airlines,KLM,2001,0\n"  // same address: replaces
    "4,Cessna,172,1,0ABCDE,1,PH-BXA,C172,Private,,,1\n"                                  // same registration: ignored
    "5,Piper,PA28,2,00ABCD,1,N123AB,P28A,Private,,,1\n"
    "6,Piper,PA28,3,123456,0,N1,P28A,Private,PVT,1990,1\n"   // not in use
    "7,Piper,PA28,4,223456,1 ,N2,P28A,Private,PVT,1990,1\n"  // "1 " is not "1"
    "8,Piper,PA28,5,323456,1,N3,P28A,Private\n"              // 9 fields
    "9,Piper,PA28,6,423456,1,N4,P28A,,\n"                    // empty trailing fields dropped: 8 fields
    "10,Piper,PA28,7,abc123,1,N5,P28A,Private,PVT,1990,1";   // lower case: never found

// Rows are cut at every comma, quoted or not. In row 3 the comma in the name moves the later
// fields along by one, so "EHYY" lands where the latitude is expected and does not parse.
constexpr const char* AIRPORTS =
    "1,\"Schiphol\",\"Amsterdam\",\"NL\",\"AMS\",\"EHAM\",52.308601,4.76389,-11,\\N,\"U\"\n"
    "2,\"Schiphol copy\",\"Amsterdam\",\"NL\",\"XXX\",\"EHAM\",10.0,10.0,-11,\\N,\"U\"\n"
    "3,\"Name, with comma\",\"City\",\"NL\",\"YYY\",\"EHYY\",52.0,4.0,0,\\N,\"U\"\n"
    "4,\"North\",\"A\",\"US\",\"AAA\",\"KAAA\",43.6,0.0,0,\\N,\"U\"\n"
    "5,\"Further north\",\"B\",\"US\",\"BBB\",\"KBBB\",43.7,0.0,0,\\N,\"U\"\n"
    "6,\"No code\",\"C\",\"US\",\"\",\"\",1.0,2.0,0,\\N,\"U\"\n"
    "7,\"No code either\",\"D\",\"US\",\"\",\"\",3.0,4.0,0,\\N,\"U\"\n"
    "8,\"Short\",\"E\",\"US\",\"EEE\",\"KEEE\",5.0,6.0,0\n";

class AirplaneControllerTest : public ::testing::Test {
 protected:
  // Drops the lines printed while the table member was loading.
  AirplaneControllerTest() { console.clear(); }

  AirplanePtr create(std::int32_t icao24, std::int32_t df = 17) {
    return table.getAirplane(icao24, df, true, true, std::nullopt);
  }
  // Gives an aircraft an altitude and a ready position. The decoded event needs no pair of CPR
  // frames, and without handlers no geo trigger can run.
  void position(const AirplanePtr& a, std::int32_t altitude, double lat, double lon) {
    a->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), altitude, AltitudeEvent::UNITS::UNIT_FEET), 17, "",
                nullptr);
    a->addEvent(std::make_shared<GeoEvent>(clock.nowMs(), altitude, lat, lon, clock.nowMs(), 0, 400, 0),
                DECODED_FEED_DF, "", nullptr);
  }
  // Sorted, so that expectations do not depend on the order in which the table lists its aircraft.
  std::vector<std::int32_t> addresses(const AirplaneList& list) {
    std::vector<std::int32_t> out;
    for (const auto& a : list) out.push_back(a->icao24());
    std::sort(out.begin(), out.end());
    return out;
  }

  ManualClock clock;
  StatManager stats{clock};
  // Declared ahead of the table so that it already captures when the table loads; clock and stats
  // precede it because the table's constructor takes them.
  ConsoleCapture console;
  AirplaneController table{clock, stats, AIRCRAFTS, AIRPORTS};
};

// --- reference tables ---

TEST(AirplaneControllerLoadTest, PrintsTheLoadingLinesAndSkipsOnlyUnparsableAirportsAloud) {
  ManualClock clock;
  StatManager stats(clock);
  ConsoleCapture console;
  AirplaneController table(clock, stats, AIRCRAFTS, AIRPORTS);
  // The skip line shows the shifted fields of row 3, country and short code with their quotes. The
  // row with nine fields is dropped without a word.
  EXPECT_THAT(console.lines(), ElementsAre("Loading aircrafts...", "5 aircrafts loaded", "Loading airports...",
                                           "Skipping \"NL\" \"YYY\"", "4 airports loaded"));
}

TEST_F(AirplaneControllerTest, TheLaterRowOfAnAddressWins) {
  const AircraftItem* item = table.getAircraftItem(0x4840D6);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->icao24, "4840D6");
  // Rows 1 and 3 carry the same address; the lookup shows the data of row 3 throughout, not a
  // mixture.
  EXPECT_EQ(item->registration, "PH-BXO");
  EXPECT_EQ(item->typeCode, "B739");
  EXPECT_EQ(item->operator_, "KLM");
  // The type code and operator of a row must not be disturbed by a carriage return at its end.
  EXPECT_EQ(table.getAircraftItem(0x40621D)->operator_, "BAW");  // the line ended in "\r\n"
}

struct LookupCase {
  const char* name;
  std::int32_t icao24;
  bool found;
};

class AircraftLookupTest : public AirplaneControllerTest, public ::testing::WithParamInterface<LookupCase> {};

// Looks only at whether a row is found, so each case stands for one reason to keep or to drop it.
TEST_P(AircraftLookupTest, FindsOnlyRowsInUse) {
  EXPECT_EQ(table.getAircraftItem(GetParam().icao24) != nullptr, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AircraftLookupTest,
    ::testing::Values(LookupCase{"LeadingZeros", 0x00ABCD, true}, LookupCase{"RegistrationTakenBefore", 0x0ABCDE, true},
                      LookupCase{"NotInUse", 0x123456, false}, LookupCase{"InUseFieldWithASpace", 0x223456, false},
                      LookupCase{"NineFields", 0x323456, false},
                      LookupCase{"EightFieldsAfterEmptyOnesDropped", 0x423456, false},
                      LookupCase{"LowerCaseInTheFile", 0xABC123, false}, LookupCase{"NoRow", 0x000001, false}),
    testing::CaseName());

TEST_F(AirplaneControllerTest, TheFirstRowOfARegistrationWins) {
  // The two indexes treat duplicates in opposite ways. This registration still leads to 4840D6
  // although that address now shows PH-BXO, because a later row replaces an address but never a
  // registration.
  EXPECT_EQ(table.getIcao24ByTail("PH-BXA"), "4840D6");
  EXPECT_EQ(table.getIcao24ByTail("N123AB"), "00ABCD");
  // The match is exact: neither case nor a trailing blank is forgiven.
  EXPECT_EQ(table.getIcao24ByTail("n123ab"), "");
  EXPECT_EQ(table.getIcao24ByTail("N123AB "), "");
  EXPECT_EQ(table.getIcao24ByTail("ZZ-ZZZ"), "");
}

TEST_F(AirplaneControllerTest, TheFirstAirportOfACodeWinsAndCodelessAirportsShareOneEntry) {
  ASSERT_TRUE(table.setAirportIcao("EHAM"));
  auto airport = table.selectedAirport();
  // Row 2 repeats the code with other coordinates, so these values show that the first row was
  // kept.
  EXPECT_EQ(airport->iataCode, "AMS");
  EXPECT_EQ(airport->latitude, 52.308601);
  EXPECT_EQ(airport->longitude, 4.76389);
  ASSERT_TRUE(table.setAirportIcao(""));
  EXPECT_EQ(table.selectedAirport()->latitude, 1.0);
  EXPECT_FALSE(table.setAirportIcao("KEEE"));  // its line has 9 fields
  EXPECT_FALSE(table.setAirportIcao("EHYY"));  // its line did not parse
}

TEST(AirplaneControllerLoadTest, LoadsTheEmbeddedTables) {
  ManualClock clock;
  StatManager stats(clock);
  ConsoleCapture console;
  AirplaneController table(clock, stats);
  // Both counts describe the embedded data and have to be changed together with it.
  EXPECT_THAT(console.lines(), ElementsAre("Loading aircrafts...", "16818 aircrafts loaded", "Loading airports...",
                                           "15806 airports loaded"));
  ASSERT_NE(table.getAircraftItem(0x00800A), nullptr);
  EXPECT_EQ(table.getAircraftItem(0x00800A)->registration, "ZS-ZEN");
  EXPECT_EQ(table.getIcao24ByTail("ZS-ZEN"), "00800A");
  EXPECT_TRUE(table.setAirportIcao("AGAF"));
}

// --- airplane.timeout ---

struct TimeoutCase {
  const char* name;
  const char* value;
  std::int64_t seconds;
  const char* line;  // or none
};

class AirplaneTimeoutPropertyTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(AirplaneTimeoutPropertyTest, ReadsThePropertyOrKeepsTheDefault) {
  // Set before the table is built, because the constructor is what reads it.
  Properties::set("airplane.timeout", GetParam().value);
  ManualClock clock;
  StatManager stats(clock);
  ConsoleCapture console;
  AirplaneController table(clock, stats, "", "");
  EXPECT_EQ(table.timeoutSeconds(), GetParam().seconds);
  auto lines = console.lines();
  if (GetParam().line != nullptr) {
    // The complaint is printed before loading begins, so it is the first line; with a readable
    // value the loading message is.
    EXPECT_EQ(lines.front(), GetParam().line);
  } else {
    EXPECT_EQ(lines.front(), "Loading aircrafts...");
  }
  // Left in place, the value would reach the tables of later tests.
  Properties::clear();
}

INSTANTIATE_TEST_SUITE_P(
    Values, AirplaneTimeoutPropertyTest,
    ::testing::Values(TimeoutCase{"Seconds", "60", 60, nullptr}, TimeoutCase{"Negative", "-5", -5, nullptr},
                      TimeoutCase{"Letters", "abc", 300, "Can't extract airplane.timeout: For input string: \"abc\""},
                      TimeoutCase{"Empty", "", 300, "Can't extract airplane.timeout: For input string: \"\""}),
    testing::CaseName());

TEST(AirplaneTimeoutTest, AfterAnUnreadableTimeoutAircraftExpireAfterThreeHundredSeconds) {
  Properties::set("airplane.timeout", "abc");
  ManualClock clock;
  StatManager stats(clock);
  AirplaneController table(clock, stats, "", "");
  table.getAirplane(0x111111, 17, true, false, std::nullopt);
  // Exactly 300,000 ms of silence still counts as alive; one more millisecond removes the
  // aircraft.
  clock.advance(300000);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 1u);
  clock.advance(1);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 0u);
  Properties::clear();
}

// --- find or create ---

TEST_F(AirplaneControllerTest, CreatesOnceAndPrintsTheAddedLine) {
  ASSERT_TRUE(stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_stats_test.txt").string(),
                                    std::chrono::hours(1)));
  console.clear();
  auto known = create(0x4840D6);
  auto unknown = create(0x123456, DECODED_FEED_DF);
  EXPECT_EQ(create(0x4840D6), known);
  // The format and both false flags make no difference to finding an aircraft that exists; the
  // address alone decides.
  EXPECT_EQ(table.getAirplane(0x123456, 4, false, false, std::nullopt), unknown);
  // The number in brackets is the format passed to the creating call. Registration and type come
  // from the reference row, so the address without a row prints neither.
  EXPECT_THAT(console.lines(), ElementsAre("[17] Added 4840D6 PH-BXO B739 (total 1)", "[99] Added 123456 (total 2)"));
  // Two creations were counted, and this call adds the third; the repeated lookups added nothing.
  EXPECT_EQ(stats.Increment("Total_Flights"), 3);
  stats.Stop();
}

TEST_F(AirplaneControllerTest, ALookupWithoutCreationFindsNothingAndSaysNothing) {
  ASSERT_TRUE(stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_stats_test2.txt").string(),
                                    std::chrono::hours(1)));
  console.clear();
  // A row in the reference table is not an aircraft: 4840D6 has one, yet nothing is found until
  // something creates it.
  EXPECT_EQ(table.getAirplane(0x4840D6, 17, false, true, std::string("red")), nullptr);
  EXPECT_THAT(console.lines(), IsEmpty());
  EXPECT_EQ(table.size(), 0u);
  // The 1 is this call's own increment, so the count stood at zero.
  EXPECT_EQ(stats.Increment("Total_Flights"), 1);
  stats.Stop();
}

TEST_F(AirplaneControllerTest, ATouchingLookupMovesLastSeen) {
  auto a = create(0x4840D6);
  clock.advance(1000);
  // The fourth argument decides whether a lookup counts as a sign of life. With false the time
  // stays at the creation, 1000 ms back.
  table.getAirplane(0x4840D6, 17, false, false, std::nullopt);
  EXPECT_EQ(a->lastSeen(), clock.nowMs() - 1000);
  table.getAirplane(0x4840D6, 17, false, true, std::nullopt);
  EXPECT_EQ(a->lastSeen(), clock.nowMs());
}

TEST_F(AirplaneControllerTest, AnAircraftKeepsTheFirstNonEmptyColour) {
  auto a = table.getAirplane(0x4840D6, 17, true, true, std::string());
  EXPECT_EQ(a->color(), std::optional<std::string>(""));
  // A call without a colour leaves the stored one alone.
  table.getAirplane(0x4840D6, 17, true, true, std::nullopt);
  EXPECT_EQ(a->color(), std::optional<std::string>(""));
  table.getAirplane(0x4840D6, 17, true, true, std::string("#00ff00"));
  // The colour is settled by now, so this later one is ignored.
  table.getAirplane(0x4840D6, 17, true, true, std::string("#ff0000"));
  EXPECT_EQ(a->color(), std::optional<std::string>("#00ff00"));
}

// The setting is copied into an aircraft at its creation; switching it on does not reach back to
// those in the table.
TEST_F(AirplaneControllerTest, RecordAllReachesOnlyAircraftCreatedAfterwards) {
  auto before = create(1);
  table.recordAllEvents(true);
  auto after = create(2);
  EXPECT_FALSE(before->recordAll());
  EXPECT_TRUE(after->recordAll());
}

// --- expiry ---

TEST_F(AirplaneControllerTest, AnAircraftExpiresOneMillisecondAfterTheTimeout) {
  create(0x00ABCD);
  auto late = create(0x4840D6);
  clock.advance(10000);
  // An event moves the last-seen time as well, so this aircraft runs ten seconds behind the other.
  late->addEvent(std::make_shared<IdentityEvent>(clock.nowMs(), 7700), 4, "", nullptr);
  clock.advance(290000);
  console.clear();
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 2u);
  // At 300,001 ms the first aircraft is over the limit while the other has been silent for 290,001
  // ms.
  clock.advance(1);
  table.CleanupAirplanes();
  EXPECT_THAT(console.lines(), ElementsAre("Removed 00ABCD (total 1)"));
  // Now the second one has been silent for 300,001 ms and goes too.
  clock.advance(10000);
  table.CleanupAirplanes();
  EXPECT_EQ(table.size(), 0u);
}

TEST_F(AirplaneControllerTest, ACreationCleansUpOnlyInATableOfMoreThanOneHundred) {
  for (std::int32_t i = 1; i <= 100; ++i) create(i);
  clock.advance(301000);
  // The table holds exactly 100 when this call looks, which is not more than 100, so the expired
  // aircraft stay and the size becomes 101.
  create(101);
  EXPECT_EQ(table.size(), 101u);
  console.clear();
  // This call finds 101, removes the 100 expired ones and then adds its own, leaving two.
  create(102);
  EXPECT_EQ(table.size(), 2u);
  auto lines = console.lines();
  // One hundred removals and one addition. The addition comes last, and 000066 is 102 in hex.
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines.back(), "[17] Added 000066 (total 2)");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Removed ", 0) == 0; }), 100);
  // The address is taken from the line itself, since the order of removals is not fixed; the total
  // shows the count after each removal and so ends at 1.
  EXPECT_EQ(lines[99], "Removed " + lines[99].substr(8, 6) + " (total 1)");
}

// A feed of ever-new addresses meets the bound: the table creates nothing more and counts what
// it turned away, still finds what it holds, and takes a new aircraft once one has expired.
TEST_F(AirplaneControllerTest, AFullTableRefusesNewAddressesUntilAnAircraftExpires) {
  // The bound is converted because addresses are signed while the constant is compared with a
  // size.
  constexpr auto BOUND = static_cast<std::int32_t>(AirplaneController::MAX_AIRCRAFT);
  ASSERT_TRUE(stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_stats_test3.txt").string(),
                                    std::chrono::hours(1)));
  // Created one second before the others, so that later it alone can pass the timeout.
  create(1);
  clock.advance(1000);
  for (std::int32_t i = 2; i <= BOUND; ++i) create(i);
  ASSERT_EQ(table.size(), AirplaneController::MAX_AIRCRAFT);
  console.clear();

  // A refusal is a null pointer, so callers that ask for a creation must check the result too.
  EXPECT_EQ(create(BOUND + 1), nullptr);
  EXPECT_EQ(create(BOUND + 2), nullptr);
  // Permission to create does no harm in a full table as long as the address is already there.
  EXPECT_NE(table.getAirplane(BOUND, 17, true, true, std::nullopt), nullptr);
  EXPECT_THAT(console.lines(), IsEmpty());
  EXPECT_EQ(table.size(), AirplaneController::MAX_AIRCRAFT);

  // The first aircraft has been silent for 301,000 ms, the others for exactly 300,000, which is
  // not yet over the limit.
  clock.advance(300000);  // only the first has been silent for longer than the timeout
  EXPECT_NE(create(BOUND + 1), nullptr);
  // The single free place went to the call before, so this address is turned away again.
  EXPECT_EQ(create(BOUND + 2), nullptr);
  EXPECT_THAT(console.lines(), ElementsAre("Removed 000001 (total 199999)", "[17] Added 030D41 (total 200000)"));
  // Three refusals, two before the expiry and one after it, and this call makes four.
  EXPECT_EQ(stats.Increment("Refused_Flights"), 4);
  // The full table took 200,000 creations and one more followed the expiry; this call adds the
  // last one.
  EXPECT_EQ(stats.Increment("Total_Flights"), BOUND + 2);
  stats.Stop();
}

// --- lists ---

class AirplaneListTest : public AirplaneControllerTest {
 protected:
  // One aircraft for each combination the selections tell apart; the tests name them by these
  // addresses.
  void SetUp() override {
    position(create(0xA), 35000, 52.0, 4.0);  // airborne with a position
    create(0xB)->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), 12000, AltitudeEvent::UNITS::UNIT_FEET), 17,
                          "", nullptr);       // airborne without a position
    position(create(0xC), 0, 10.0, 10.0);     // on the ground, far away
    position(create(0xD), 20000, 51.0, 0.0);  // a latitude but longitude 0.0
    create(0xE);                              // nothing heard yet
  }
};

struct SelectionCase {
  const char* name;
  std::int8_t selection;
  // In ascending order, because the addresses are sorted before the comparison.
  std::vector<std::int32_t> kept;
};

class AirplaneSelectionTest : public AirplaneListTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(AirplaneSelectionTest, KeepsTheSelectedKind) {
  EXPECT_EQ(addresses(*table.getAirplanesByType(GetParam().selection, "", 0)), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Codes, AirplaneSelectionTest,
                         ::testing::Values(SelectionCase{"Positioned", SELECT_POSITIONED, {0xA}},
                                           SelectionCase{"NoPosition", SELECT_NO_POSITION, {0xB}},
                                           SelectionCase{"ZeroAltitude", SELECT_ZERO_ALTITUDE, {0xC, 0xE}},
                                           SelectionCase{"All", SELECT_ALL, {0xA, 0xB, 0xC, 0xD, 0xE}},
                                           SelectionCase{"UnknownCode", 7, {0xA, 0xB, 0xC, 0xD, 0xE}},
                                           SelectionCase{"NegativeCode", -1, {0xA, 0xB, 0xC, 0xD, 0xE}}),
                         testing::CaseName());

TEST_F(AirplaneListTest, TheSelectedAirportDropsOnlyFarAirborneAircraftWithALatitude) {
  // Selecting comes first because it throws away the aircraft that SetUp created.
  ASSERT_TRUE(table.setAirportIcao("KAAA"));  // (43.6, 0.0); the selection emptied the table
  position(create(0x1), 35000, 40.0, 0.0);    // 246.909 miles by distanceV
  position(create(0x2), 0, 10.0, 0.0);        // on the ground, far
  create(0x3)->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), 9000, AltitudeEvent::UNITS::UNIT_FEET), 17, "",
                        nullptr);           // no position
  position(create(0x4), 35000, 52.0, 4.0);  // far
  // The first is near enough, the second is on the ground and the third has no latitude to measure
  // from; only the fourth meets all conditions for being dropped.
  EXPECT_EQ(addresses(*table.getAirplanesByType(SELECT_ALL, "", 0)), (std::vector<std::int32_t>{1, 2, 3}));

  // The limit lies between the two distances, 246.909 miles kept and 253.8 dropped. The aircraft
  // has to be created again, since the change of airport emptied the table.
  ASSERT_TRUE(table.setAirportIcao("KBBB"));  // (43.7, 0.0): the first one is now 253.8 miles away
  position(create(0x1), 35000, 40.0, 0.0);
  EXPECT_THAT(*table.getAirplanesByType(SELECT_ALL, "", 0), IsEmpty());
}

TEST_F(AirplaneListTest, AListRemovesExpiredAircraftFirst) {
  // The five aircraft from SetUp are now past the timeout, but with so few in the table the
  // creation below does not remove them; the list call does.
  clock.advance(301000);
  create(0xF);
  EXPECT_EQ(addresses(*table.getAirplanesByType(SELECT_ALL, "", 0)), (std::vector<std::int32_t>{0xF}));
}

TEST_F(AirplaneListTest, TheCacheServesTheSameListWithinItsLifetime) {
  // The last argument is the lifetime in seconds. The comparisons below are between pointers, so
  // equal means the very same list and not merely equal contents.
  auto first = table.getAirplanesByType(SELECT_POSITIONED, "", 5);
  position(create(0x10), 30000, 50.0, 5.0);
  clock.advance(4999);
  // Still the old list one millisecond before its end, although aircraft 0x10 has been added
  // since.
  EXPECT_EQ(table.getAirplanesByType(SELECT_POSITIONED, "", 5), first);
  EXPECT_NE(table.getAirplanesByType(SELECT_POSITIONED, "", 0), first);   // no cache read without a lifetime
  EXPECT_NE(table.getAirplanesByType(SELECT_NO_POSITION, "", 5), first);  // one item per code
  // At 5000 ms the first list is too old to be served, and the new one includes 0x10.
  clock.advance(1);
  auto second = table.getAirplanesByType(SELECT_POSITIONED, "", 5);
  EXPECT_NE(second, first);
  EXPECT_EQ(addresses(*second), (std::vector<std::int32_t>{0xA, 0x10}));
}

TEST_F(AirplaneListTest, ARequestKeyBypassesTheCacheReadButStillStores) {
  auto first = table.getAirplanesByType(SELECT_POSITIONED, "", 5);
  auto keyed = table.getAirplanesByType(SELECT_POSITIONED, "EHAM", 5);
  EXPECT_NE(keyed, first);
  // The keyed call replaced the stored list for this code, so a call without a key now gets that
  // one.
  EXPECT_EQ(table.getAirplanesByType(SELECT_POSITIONED, "", 5), keyed);
}

// --- the event snapshot ---

TEST_F(AirplaneControllerTest, TheEventSnapshotTakesTheEventsAfterTheCursor) {
  // Recording is switched on before the creations because an aircraft takes it over only then.
  table.recordAllEvents(true);
  std::int64_t start = clock.nowMs();
  auto a = create(0x4840D6);
  position(a, 35000, 52.0, 4.0);  // at `start`
  clock.advance(2000);
  a->addEvent(std::make_shared<IdentityEvent>(clock.nowMs(), 7700), 4, "", nullptr);
  auto grounded = create(0x00ABCD);
  position(grounded, 0, 52.0, 4.0);  // altitude 0: left out

  // The cursor is exclusive, so one millisecond less is needed to include the events at start
  // itself.
  JsonEvents events = table.getJsonEvents(start - 1);
  EXPECT_EQ(events.airplanes, 1u);
  // Events are listed from newest to oldest. Their timestamps are in seconds, while the cursor and
  // lastTimestamp count milliseconds.
  EXPECT_EQ(
      events.json.endObject().text(),
      R"({"airplanes":[{"icao24":"4840D6","events":[)"
      R"({"type":"identity_event","timestamp":1700000002,"squawk":7700},)"
      R"({"type":"geo_event","timestamp":1700000000,"latitude":52.0,"longitude":4.0,"altitude":35000,"heading":0,"speed":400,"vspeed":0},)"
      R"({"type":"altitude_event","timestamp":1700000000,"altitude":35000,"unit":"ft"}]}]})");
  // Handing this value back as the next cursor continues without repeating an event, as the last
  // call below shows.
  EXPECT_EQ(events.lastTimestamp, start + 2000);

  JsonEvents next = table.getJsonEvents(start);  // an event at the cursor itself is not taken
  EXPECT_EQ(next.airplanes, 1u);
  const Json nextBody = Json::parse(next.json.endObject().text());
  ASSERT_EQ(nextBody["airplanes"].size(), 1u);
  // Only the identity event, two seconds later, is left after this cursor.
  EXPECT_EQ(nextBody["airplanes"][0]["events"].size(), 1u);

  JsonEvents none = table.getJsonEvents(start + 2000);
  // An aircraft without newer events is left out altogether instead of appearing with an empty
  // list.
  EXPECT_EQ(none.airplanes, 0u);
  EXPECT_EQ(none.json.endObject().text(), R"({"airplanes":[]})");
  EXPECT_EQ(none.lastTimestamp, start + 2000);
}

// --- the selected airport and the published values ---

TEST_F(AirplaneControllerTest, SelectingAnotherAirportEmptiesTheTableSilently) {
  ASSERT_TRUE(table.setAirportIcao("EHAM"));
  create(1);
  create(2);
  console.clear();
  // Selecting the airport that is already selected succeeds and keeps the aircraft.
  EXPECT_TRUE(table.setAirportIcao("EHAM"));
  EXPECT_EQ(table.size(), 2u);
  // Codes are matched with their case. A failed selection changes nothing: the aircraft and the
  // earlier airport both stay.
  EXPECT_FALSE(table.setAirportIcao("ehaM"));
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.selectedAirport()->icaoCode, "EHAM");
  EXPECT_TRUE(table.setAirportIcao("KAAA"));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.selectedAirport()->icaoCode, "KAAA");
  // Unlike expiry, emptying the table prints no removal lines.
  EXPECT_THAT(console.lines(), IsEmpty());
}

// Null is the ordinary state before a selection, so callers have to test the pointer.
TEST_F(AirplaneControllerTest, NoAirportIsSelectedAtFirst) { EXPECT_EQ(table.selectedAirport(), nullptr); }

// Does nothing of its own; two instances serve to be told apart by their pointers.
class NamedHandler final : public IGeoEventHandler {
 public:
  bool Process(const std::shared_ptr<Airplane>&, const std::shared_ptr<GeoEvent>&) override { return true; }
  Json getJson() const override { return Json::object(); }
};

TEST_F(AirplaneControllerTest, KeepsTheValuesItServes) {
  // Before anything is set, the feed list is an empty array and not null, and the port is 0.
  EXPECT_EQ(writeJson(table.feedInfo()), "[]");
  table.setFeedInfo(Json::array({"Feed A", "Feed B"}));
  EXPECT_EQ(writeJson(table.feedInfo()), R"(["Feed A","Feed B"])");
  EXPECT_EQ(table.smartWatchPort(), 0);
  table.setSmartWatchPort(8090);
  EXPECT_EQ(table.smartWatchPort(), 8090);
  auto first = std::make_shared<NamedHandler>();
  auto second = std::make_shared<NamedHandler>();
  table.addGeoEventHandler(first);
  table.addGeoEventHandler(second);
  // Handlers are kept in the order in which they were added.
  EXPECT_THAT(table.geoEventHandlers(), ElementsAre(first, second));
}

}  // namespace
}  // namespace planemux
