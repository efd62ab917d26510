/*
 * Checks which aircraft positions make a geo trigger run its command, what command line results
 * and what is printed about it. Positions go in through Process, which queues them; a pass over
 * the queue then applies the altitude band, the radius and the hold-off for each aircraft, fills
 * the template and hands an argument vector to the runner. Most tests drive that pass by hand
 * under a manual clock with a fake runner, so times and run counts are exact; others start the
 * worker thread or spawn real programs. Settings take effect in configure or Start, so params must
 * be changed before either is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "controllers/AirplaneController.h"
#include "domain/Distances.h"
#include "helpers/AircraftState.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "outputs/GeoEventCommand.h"
#include "outputs/GeoEventOutput.h"
#include "support/Json.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::AircraftState;
using testing::ConsoleCapture;
using testing::ManualClock;
using Lines = std::vector<std::string>;
using Argv = std::vector<std::string>;

constexpr const char* AIRCRAFTS = "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n";
constexpr std::int32_t WITH_RECORD = 0x4840D6;
// The leading zeros matter: the tests expect 00ABCD in the command, so the address must be padded
// to six digits.
constexpr std::int32_t WITHOUT_RECORD = 0x00ABCD;
// The centre must stay equal to the latitude and longitude texts in the fixture's params, because
// positions are placed relative to these constants.
constexpr double CENTRE_LAT = 40.5;
constexpr double CENTRE_LON = -74.25;

// Records every argument vector and answers with the output it was given, or throws.
class FakeRunner final : public ProcessRunner {
 public:
  // The lock is needed because a worker thread may be in here while the test thread polls runs().
  // The vector is recorded before the throw, so a failing run still counts as an attempt.
  ProcessResult run(const Argv& argv, const std::atomic<bool>&) override {
    std::lock_guard lock(mutex_);
    runs_.push_back(argv);
    if (!failure_.empty()) throw std::runtime_error(failure_);
    return result_;
  }
  // Returns a copy taken under the lock, so the caller can sort or compare it while further runs
  // are being added.
  std::vector<Argv> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  // This and fail() write without the lock, so they belong before a worker is started or a pass is
  // made.
  void answer(ProcessResult result) { result_ = std::move(result); }
  void fail(std::string message) { failure_ = std::move(message); }

 private:
  mutable std::mutex mutex_;
  std::vector<Argv> runs_;
  ProcessResult result_;
  // Empty means that runs succeed and give result_.
  std::string failure_;
};

class GeoEventOutputTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before ownership moves into the output, and stays usable as long as
  // the output holds the runner. The default template has two words, which are not split, so its
  // expected argument vector is the single element "run 4840D6".
  GeoEventOutputTest() {
    auto fake = std::make_unique<FakeRunner>();
    runner = fake.get();
    output = std::make_shared<GeoEventOutput>(std::move(fake));
    output->setAirportController(table);
    output->name = "Triggers shell command";
    output->params = {{"latitude", "40.5"},     {"longitude", "-74.25"},   {"radius", "5"},
                      {"min_altitude", "1000"}, {"max_altitude", "15000"}, {"command", "run {icao24}"}};
  }
  // A started worker may still use the runner and print, so it has to end before the members are
  // destroyed; console, declared last, would be the first to go.
  ~GeoEventOutputTest() override { output->Stop(); }

  // Adds an aircraft to the table with speed 420, vertical speed -640 and squawk 1200, which the
  // placeholder test expects back. It wipes everything captured so far, so call it before the
  // action whose lines are compared.
  AirplanePtr aircraft(std::int32_t icao24, std::int32_t altitude, std::optional<std::string> flight = "UAL12") {
    auto airplane =
        testing::addAircraft(table, AircraftState{icao24, flight, altitude, 420, -640, 90, 1200, std::nullopt, 0.0});
    console.clear();  // the table's "Added" line
    return airplane;
  }
  // A position handed over as the decoder does.
  void positionAt(const AirplanePtr& airplane, double latitude, double longitude) {
    // The altitude is read from the aircraft, so the band is tested against the value given to
    // aircraft(). The fifth argument is the one that feeds {timestamp}.
    output->Process(airplane, std::make_shared<GeoEvent>(clock.nowMs(), airplane->altitude(), latitude, longitude,
                                                         clock.nowMs(), 90, 420, -640));
  }
  // North of the centre by about `miles`.
  void position(const AirplanePtr& airplane, double miles = 1.0) {
    // A degree of latitude is about 69.1 miles, so the default of 1 mile moves 0.0145 degrees
    // north, well within the radius of 5.
    positionAt(airplane, CENTRE_LAT + miles / 69.1, CENTRE_LON);
  }
  // Drains the queue on the calling thread at the manual clock's time, so no worker or waiting is
  // needed and the runs are complete on return.
  void pass() { output->processQueued(clock.nowMs()); }

  // The table is built from the clock and the output is attached to the table, so this declaration
  // order must be kept.
  ManualClock clock;
  AirplaneController table{clock, StatManager::global(), AIRCRAFTS, ""};
  FakeRunner* runner = nullptr;
  std::shared_ptr<GeoEventOutput> output;
  ConsoleCapture console;
};

TEST_F(GeoEventOutputTest, RegistersItselfAsAGeoEventHandlerOfTheTable) {
  ASSERT_EQ(table.geoEventHandlers().size(), 1u);
  // The cast compares the address of the handler base, which can differ from that of the whole
  // object when a class has several bases.
  EXPECT_EQ(table.geoEventHandlers()[0].get(), static_cast<IGeoEventHandler*>(output.get()));
  EXPECT_EQ(&output->getAirportController(), &table);
  EXPECT_EQ(output->type, "geoevent");
}

// Times are milliseconds after the start of the test; runsAtMs lists those positions whose pass
// must run the command.
struct HoldOffCase {
  const char* name;
  std::vector<std::int64_t> positionsAtMs;
  std::vector<std::int64_t> runsAtMs;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct, so it must stay in the namespace of its type.
void PrintTo(const HoldOffCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventHoldOffTest : public GeoEventOutputTest, public ::testing::WithParamInterface<HoldOffCase> {};

TEST_P(GeoEventHoldOffTest, AnAircraftTriggersAgainOnlyAfter60001Ms) {
  ASSERT_TRUE(output->configure());
  auto airplane = aircraft(WITH_RECORD, 5000);
  std::int64_t start = clock.nowMs();
  std::vector<std::int64_t> runsAt;
  for (std::int64_t at : GetParam().positionsAtMs) {
    clock.set(start + at);
    position(airplane);
    // Counting before and after the pass ties a run to the position just handed over.
    std::size_t before = runner->runs().size();
    pass();
    if (runner->runs().size() > before) runsAt.push_back(at);
  }
  EXPECT_EQ(runsAt, GetParam().runsAtMs);
}

std::vector<std::int64_t> everySecondTo(std::int64_t lastMs) {
  std::vector<std::int64_t> times;
  for (std::int64_t at = 0; at <= lastMs; at += 1000) times.push_back(at);
  return times;
}

// The hold-off is measured from the last run, and held positions do not prolong it. With runs at 0
// and 60001, a position at 120001 is 60000 ms later and held, while 120002 is 60001 ms later and
// runs. With one position a second, 61000 is the first beyond the limit, then 122000.
INSTANTIATE_TEST_SUITE_P(
    Times, GeoEventHoldOffTest,
    ::testing::Values(
        HoldOffCase{"EverySecondRunsAtTheFirstPositionAfterTheHoldOff", everySecondTo(125000), {0, 61000, 122000}},
        HoldOffCase{"SixtyThousandMsIsStillHeldOff", {0, 60000, 60001}, {0, 60001}},
        HoldOffCase{"TheHoldOffCountsFromTheLastRun", {0, 60001, 120001, 120002}, {0, 60001, 120002}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(GeoEventOutputTest, OnePassTriggersEachAircraftOnceAtOneTime) {
  ASSERT_TRUE(output->configure());
  auto first = aircraft(WITH_RECORD, 5000);
  auto second = aircraft(WITHOUT_RECORD, 5000);
  position(first);
  position(second);
  // The first aircraft is queued twice at the same clock time. Its second position meets the
  // hold-off begun by the first within the same pass, so two runs come from three positions, in
  // queue order.
  position(first);
  pass();
  EXPECT_EQ(runner->runs(), (std::vector<Argv>{{"run 4840D6"}, {"run 00ABCD"}}));
}

struct CylinderCase {
  const char* name;
  std::int32_t altitude;
  bool triggers;
};
void PrintTo(const CylinderCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventBandTest : public GeoEventOutputTest, public ::testing::WithParamInterface<CylinderCase> {};

TEST_P(GeoEventBandTest, BothEndsOfTheAltitudeBandAreInside) {
  ASSERT_TRUE(output->configure());
  // The position is about 1 mile from the centre, inside the radius, so the altitude alone
  // decides.
  position(aircraft(WITH_RECORD, GetParam().altitude));
  pass();
  EXPECT_EQ(runner->runs().size(), GetParam().triggers ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Altitudes, GeoEventBandTest,
                         ::testing::Values(CylinderCase{"BelowTheBand", 999, false},
                                           CylinderCase{"AtTheLowestAltitude", 1000, true},
                                           CylinderCase{"AtTheHighestAltitude", 15000, true},
                                           CylinderCase{"AboveTheBand", 15001, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The radius is set to the exact distance of the position (its shortest text reads back the same).
TEST_F(GeoEventOutputTest, ADistanceEqualToTheRadiusIsInsideAndTheNextSmallerRadiusIsNot) {
  const double latitude = 40.55;
  // The equality case holds only if the output computes the distance to the very same last bit as
  // this call.
  const double distance = distFrom(latitude, CENTRE_LON, CENTRE_LAT, CENTRE_LON);
  // The second radius is one representable step below the distance, the smallest change that must
  // put the position outside.
  for (auto [radius, runs] : {std::pair{distance, 1u}, std::pair{std::nextafter(distance, 0.0), 0u}}) {
    output->params["radius"] = formatDouble(radius);
    ASSERT_TRUE(output->configure());
    std::size_t before = runner->runs().size();
    // The expected run count also picks the address, 0x100001 and then 0x100000. With one aircraft
    // for both rounds, the hold-off from the first would hide a wrong trigger in the second.
    positionAt(aircraft(static_cast<std::int32_t>(0x100000 + runs), 5000), latitude, CENTRE_LON);
    pass();
    EXPECT_EQ(runner->runs().size() - before, runs) << formatDouble(radius);
  }
}

TEST_F(GeoEventOutputTest, APositionOutsideTheRadiusOrWithoutADistanceDoesNotTrigger) {
  ASSERT_TRUE(output->configure());
  position(aircraft(WITH_RECORD, 5000), 5.5);
  // A NaN latitude gives a NaN distance, and every ordered comparison with NaN is false. The
  // radius check must therefore demand that the distance is within the radius; skipping only when
  // it is greater would let this position through.
  positionAt(aircraft(WITHOUT_RECORD, 5000), NAN, CENTRE_LON);
  pass();
  EXPECT_TRUE(runner->runs().empty());
}

TEST_F(GeoEventOutputTest, EveryPlaceholderGetsItsTextForm) {
  // Names are case-sensitive and unknown ones stay as written, hence {Tail} survives. {icao24}
  // appears twice to show that repeated placeholders are all filled.
  output->params["command"] =
      "/bin/echo {icao24} {timestamp}|{latitude}|{longitude}|{altitude}|{callsign}|{speed}|{vspeed}|{squawk}|{type}|"
      "{operator}|{tail}|{Tail}|{icao24}";
  ASSERT_TRUE(output->configure());
  auto airplane = aircraft(WITH_RECORD, 5000, "KLM605");
  // The event carries zero speed and vertical speed, yet 420 and -640 are expected: those come
  // from the aircraft's state, whereas the position and timestamp come from the event.
  output->Process(airplane, std::make_shared<GeoEvent>(clock.nowMs(), 5000, 40.5005, -74.25, 1700000000123, 0, 0, 0));
  pass();
  EXPECT_EQ(runner->runs(), (std::vector<Argv>{{"/bin/echo", "4840D6",
                                                "1700000000123|40.5005|-74.25|5000|KLM605|420|-640|1200|B738|KLM|"
                                                "PH-BXA|{Tail}|4840D6"}}));
  EXPECT_EQ(console.lines().back(),
            "Ran command /bin/echo 4840D6 1700000000123|40.5005|-74.25|5000|KLM605|420|-640|1200|B738|KLM|PH-BXA|"
            "{Tail}|4840D6");
}

TEST_F(GeoEventOutputTest, WithoutAReferenceRecordTheReferencePlaceholdersAreEmpty) {
  output->params["command"] = "/bin/echo [{type}] [{operator}][{tail}]";
  ASSERT_TRUE(output->configure());
  position(aircraft(WITHOUT_RECORD, 5000));
  pass();
  // The template is split into program, second word and rest, so the blank between the brackets
  // separates arguments and the last two placeholders share one.
  EXPECT_EQ(runner->runs(), (std::vector<Argv>{{"/bin/echo", "[]", "[][]"}}));
}

TEST_F(GeoEventOutputTest, ALatitudeBelowOneThousandthIsWrittenInExponentForm) {
  // This replaces all the fixture's settings, so the radius and highest altitude fall back to
  // their defaults of 10 and 2000. The lowest altitude is set to 0 because its default of 1000
  // would shut out the aircraft at 500.
  output->params = {
      {"latitude", "0"}, {"longitude", "0"}, {"min_altitude", "0"}, {"command", "/bin/echo a {latitude}"}};
  ASSERT_TRUE(output->configure());
  positionAt(aircraft(WITH_RECORD, 500), 0.0005, 0.0);
  pass();
  EXPECT_EQ(runner->runs(), (std::vector<Argv>{{"/bin/echo", "a", "5.0E-4"}}));
}

// A null callsign stands for an aircraft whose callsign is not known; script is the expected third
// argument.
struct CallsignCase {
  const char* name;
  const char* callsign;
  const char* script;
};
void PrintTo(const CallsignCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventCallsignTest : public GeoEventOutputTest, public ::testing::WithParamInterface<CallsignCase> {};

// A shell script template: the callsign lands inside the script argument, with only letters,
// digits, blanks, '-' and '.' kept, so it can neither end the argument nor add shell syntax.
TEST_P(GeoEventCallsignTest, TheCallsignStaysInsideTheScriptArgumentWithItsSafeCharactersOnly) {
  output->params["command"] = "/bin/sh -c echo {callsign} >> seen.txt";
  ASSERT_TRUE(output->configure());
  const char* callsign = GetParam().callsign;
  position(aircraft(WITH_RECORD, 5000, callsign ? std::optional<std::string>(callsign) : std::nullopt));
  pass();
  EXPECT_EQ(runner->runs(), (std::vector<Argv>{{"/bin/sh", "-c", GetParam().script}}));
}

// Characters outside the kept set are dropped, not replaced: "A$(id)$HOME" loses two dollars and
// the parentheses and becomes "AidHOME". Losing its braces keeps a callsign of {icao24} from being
// expanded in turn. Without a callsign the text is empty, which leaves two blanks after echo.
INSTANTIATE_TEST_SUITE_P(
    Callsigns, GeoEventCallsignTest,
    ::testing::Values(CallsignCase{"LettersDigitsAndBlanksUnchanged", "UAL 12-3.a", "echo UAL 12-3.a >> seen.txt"},
                      CallsignCase{"DollarAndCommandSubstitution", "A$(id)$HOME", "echo AidHOME >> seen.txt"},
                      CallsignCase{"SemicolonAndAmpersand", "X;rm -rf .&&y|z", "echo Xrm -rf .yz >> seen.txt"},
                      CallsignCase{"QuotesBackticksAndBackslash", "'a\"b`c`\\d", "echo abcd >> seen.txt"},
                      CallsignCase{"BracesCannotFormAPlaceholder", "{icao24}", "echo icao24 >> seen.txt"},
                      CallsignCase{"NoCallsignKnown", nullptr, "echo  >> seen.txt"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// With the real runner: a hostile callsign is printed, not executed.
TEST_F(GeoEventOutputTest, AHostileCallsignReachesARealShellAsPlainText) {
  auto real = std::make_shared<GeoEventOutput>();
  real->setAirportController(table);
  real->params = output->params;
  real->params["command"] = "/bin/sh -c printf '<%s>' \"{callsign}\"";
  ASSERT_TRUE(real->configure());
  // The event goes straight to this second output, since position() feeds the fixture's one. Only
  // the callsign is filtered; the quotes written in the template reach the shell, so printf
  // receives one word. Its output has no line end but is still printed as a line.
  real->Process(aircraft(WITH_RECORD, 5000, "A\";id;`id`$(id)'"),
                std::make_shared<GeoEvent>(clock.nowMs(), 5000, CENTRE_LAT, CENTRE_LON, clock.nowMs(), 0, 0, 0));
  real->processQueued(clock.nowMs());
  EXPECT_EQ(console.lines(), (Lines{"<Aididid>", "Ran command /bin/sh -c printf '<%s>' \"Aididid\""}));
}

struct SplitCase {
  const char* name;
  const char* commandTemplate;
  Argv argv;
};
void PrintTo(const SplitCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The split is a free function without state, so the suite needs no output, table or clock.
TEST_P(GeoEventSplitTest, TheTemplateSplitsIntoTwoWordsAndTheRest) {
  EXPECT_EQ(geocommand::splitTemplate(GetParam().commandTemplate), GetParam().argv);
}

// Fewer than three words means that the whole text is the program path, spaces included. "a b  "
// has nothing but spaces after its second word, so it stays whole with its trailing spaces.
// Splitting happens at single spaces, so "a  b" has an empty second word, while spaces inside the
// rest are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Templates, GeoEventSplitTest,
    ::testing::Values(SplitCase{"OneWordIsTheProgramAlone", "/usr/bin/notify", {"/usr/bin/notify"}},
                      SplitCase{"TwoWordsAreOnePathWithASpace", "/opt/my tool", {"/opt/my tool"}},
                      SplitCase{"ThreeWords", "ps -ef x.txt", {"ps", "-ef", "x.txt"}},
                      SplitCase{"TheRestIsOneArgument", "/bin/sh -c echo a  b c", {"/bin/sh", "-c", "echo a  b c"}},
                      SplitCase{"TrailingSpacesAreDropped", "a b c   ", {"a", "b", "c"}},
                      SplitCase{"TrailingSpacesDoNotMakeAThirdWord", "a b  ", {"a b  "}},
                      SplitCase{"ADoubleSpaceGivesAnEmptyWord", "a  b", {"a", "", "b"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(GeoEventOutputTest, ProgramOutputIsPrintedLineByLineStandardOutputFirst) {
  // The text mixes the line ends: \r\n counts as one break, a lone \r is also a break, an
  // unfinished last line is printed, and a final \n adds no empty line.
  runner->answer(ProcessResult{"one\r\ntwo\nthree", "err1\rerr2\n", 0});
  ASSERT_TRUE(output->configure());
  position(aircraft(WITH_RECORD, 5000));
  pass();
  EXPECT_EQ(console.lines(), (Lines{"one", "two", "three", "err1", "err2", "Ran command run 4840D6"}));
}

TEST_F(GeoEventOutputTest, AFailedRunIsReportedAndTheAircraftCountsAsTriggered) {
  runner->fail("boom");
  ASSERT_TRUE(output->configure());
  auto airplane = aircraft(WITH_RECORD, 5000);
  position(airplane);
  pass();
  // One second is far within the hold-off, so the second position must not retry the failed
  // command. The single console line also shows that a failure does not print "Ran command".
  clock.advance(1000);
  position(airplane);
  pass();
  EXPECT_EQ(runner->runs().size(), 1u);
  EXPECT_EQ(console.lines(), (Lines{"Cannot run command run 4840D6 due to exception: boom"}));
}

TEST_F(GeoEventOutputTest, ACommandThatCannotBeStartedIsReported) {
  auto real = std::make_shared<GeoEventOutput>();
  real->setAirportController(table);
  real->params = output->params;
  // Three words make the missing path the program on its own. The message shows the filled command
  // as well as the system's error text.
  real->params["command"] = "/nonexistent/trigger {icao24} now";
  ASSERT_TRUE(real->configure());
  real->Process(aircraft(WITH_RECORD, 5000),
                std::make_shared<GeoEvent>(clock.nowMs(), 5000, CENTRE_LAT, CENTRE_LON, clock.nowMs(), 0, 0, 0));
  real->processQueued(clock.nowMs());
  EXPECT_EQ(console.lines(), (Lines{"Cannot run command /nonexistent/trigger 4840D6 now due to exception: Cannot run "
                                    "program \"/nonexistent/trigger\": No such file or directory"}));
}

// What a command wrote beyond the part shown is counted where that stream's lines end.
TEST_F(GeoEventOutputTest, OutputBeyondTheShownPartIsCountedAfterEachStream) {
  ProcessResult result;
  result.standardOutput = "one\n";
  result.droppedOutputBytes = 10;
  result.standardError = "err\n";
  // This count does not fit in 32 bits, so the counter and its formatting must both be wider.
  result.droppedErrorBytes = 123456789012;
  runner->answer(result);
  ASSERT_TRUE(output->configure());
  position(aircraft(WITH_RECORD, 5000));
  pass();
  EXPECT_EQ(console.lines(), (Lines{"one", "Dropped 10 more bytes of standard output of command run 4840D6", "err",
                                    "Dropped 123456789012 more bytes of standard error of command run 4840D6",
                                    "Ran command run 4840D6"}));
}

// 200 KB on standard error and nothing on standard output: read while it runs, to its end; the
// first 64 KiB are printed (41-byte lines: 1598 whole lines and 18 bytes of the next).
TEST_F(GeoEventOutputTest, TwoHundredKilobytesOfStandardErrorAreReadAndTheirStartRelayed) {
  auto real = std::make_shared<GeoEventOutput>();
  real->setAirportController(table);
  real->params = output->params;
  // Each line has 40 digits and a line end, so 5000 lines make 205000 bytes, and 205000 - 65536 =
  // 139464 are dropped. That is more than a Linux pipe holds by default, so a runner that waited
  // for the exit before reading would hang. There are no placeholders, so the setting can be
  // compared with the printed command directly.
  real->params["command"] = "/bin/sh -c yes 0123456789012345678901234567890123456789 | head -n 5000 >&2";
  ASSERT_TRUE(real->configure());
  real->Process(aircraft(WITH_RECORD, 5000),
                std::make_shared<GeoEvent>(clock.nowMs(), 5000, CENTRE_LAT, CENTRE_LON, clock.nowMs(), 0, 0, 0));
  real->processQueued(clock.nowMs());
  Lines lines = console.lines();
  // 1598 whole lines, the cut one, the dropped count and the final "Ran command" line make 1601.
  ASSERT_EQ(lines.size(), 1601u);
  EXPECT_EQ(lines[1597], "0123456789012345678901234567890123456789");
  EXPECT_EQ(lines[1598], "012345678901234567");
  EXPECT_EQ(lines[1599], "Dropped 139464 more bytes of standard error of command " + real->params["command"]);
  EXPECT_EQ(lines[1600], "Ran command " + real->params["command"]);
}

struct SettingsCase {
  const char* name;
  std::map<std::string, std::string> params;
  Lines messages;
};
void PrintTo(const SettingsCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventSettingsTest : public GeoEventOutputTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(GeoEventSettingsTest, ARejectedSettingIsReportedAndNothingEverRuns) {
  output->params = GetParam().params;
  auto airplane = aircraft(WITH_RECORD, 1500);
  position(airplane);  // held before Start, dropped by the failed Start
  EXPECT_FALSE(output->Start());
  EXPECT_EQ(console.lines(), GetParam().messages);
  // Handing over another position after the failed Start, and draining by hand, shows that the
  // output stays shut and does not merely lack a worker.
  position(airplane);
  pass();
  EXPECT_TRUE(runner->runs().empty());
}

// All faults are reported, in a fixed order. The map sorts max_altitude before min_altitude, so
// reporting in map order would fail here. A missing radius takes its default but an empty one is
// rejected; altitudes must be whole numbers, so "1.5" and "2e3" fail. A missing and an empty
// command give the same message.
INSTANTIATE_TEST_SUITE_P(
    Settings, GeoEventSettingsTest,
    ::testing::Values(
        SettingsCase{"RadiusNotANumber", {{"radius", "five"}, {"command", "x"}}, {"Radius value is not correct"}},
        SettingsCase{"BothAltitudesInOrder",
                     {{"max_altitude", "high"}, {"min_altitude", "low"}, {"command", "x"}},
                     {"min_altitude value is not correct", "max_altitude value is not correct"}},
        SettingsCase{
            "EveryKeyInOrder",
            {{"latitude", "N40"},
             {"longitude", "1,5"},
             {"radius", ""},
             {"min_altitude", "1.5"},
             {"max_altitude", "2e3"}},
            {"Latitude value is not correct", "Longitude value is not correct", "Radius value is not correct",
             "min_altitude value is not correct", "max_altitude value is not correct", "command value is not correct"}},
        SettingsCase{"NoCommand", {{"radius", "2"}}, {"command value is not correct"}},
        SettingsCase{"EmptyCommand", {{"command", ""}}, {"command value is not correct"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct NameCase {
  const char* name;
  std::optional<std::string> outputName;
  const char* jsonName;
};
void PrintTo(const NameCase& testCase, std::ostream* out) { *out << testCase.name; }

class GeoEventJsonTest : public GeoEventOutputTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(GeoEventJsonTest, TheDefinitionShowsTheFirstWordOfTheName) {
  output->name = GetParam().outputName;
  ASSERT_TRUE(output->configure());
  // Altitudes are written as integers but the other numbers keep a decimal part, so a radius set
  // as "5" appears as 5.0.
  EXPECT_EQ(writeJson(output->getJson()),
            std::string(R"({"name":")") + GetParam().jsonName +
                R"(","minAltitude":1000,"maxAltitude":15000,"latitude":40.5,"longitude":-74.25,"radius":5.0})");
}

// A tab ends the first word just as a blank does. A leading blank makes that word empty instead of
// being skipped, and a missing name also gives an empty text.
INSTANTIATE_TEST_SUITE_P(Names, GeoEventJsonTest,
                         ::testing::Values(NameCase{"TwoWords", "Home\tzone", "Home"},
                                           NameCase{"ManyWords", "Triggers shell command", "Triggers"},
                                           NameCase{"LeadingBlank", " zone", ""}, NameCase{"NoName", std::nullopt, ""}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The fixture has already filled params, but they are not read until configure, so the highest
// altitude is still 2000 and not 15000. The name is a plain member and shows at once.
TEST_F(GeoEventOutputTest, TheDefinitionBeforeStartHasTheDefaults) {
  EXPECT_EQ(
      writeJson(output->getJson()),
      R"({"name":"Triggers","minAltitude":1000,"maxAltitude":2000,"latitude":0.0,"longitude":0.0,"radius":10.0})");
}

// The worker: positions held before Start are handled once it runs; Stop ends it with its line
// and later positions are dropped.
TEST_F(GeoEventOutputTest, TheWorkerRunsQueuedPositionsAndStopEndsIt) {
  auto airplane = aircraft(WITH_RECORD, 5000);
  position(airplane);
  ASSERT_TRUE(output->Start());
  // Wait for the first run before moving the clock: if the worker took the first position after
  // the advance, the hold-off would begin then and the second position would be held.
  ASSERT_TRUE(console.waitForLine("Ran command run 4840D6"));
  clock.advance(GeoEventOutput::TRIGGER_HOLD_OFF_MS);
  position(airplane);
  // The second run prints the same line as the first, so the run count is polled instead. The
  // deadline turns a missing run into a failed check, not an endless test.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (runner->runs().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(runner->runs().size(), 2u);
  EXPECT_TRUE(output->Stop());
  EXPECT_EQ(console.lines().back(), "[STOP] Thread for GeoEventOutput has been finished");
  // With the hold-off over again, only the stopped state can keep this position from running. The
  // last Stop shows that a repeated call still succeeds, which the fixture's destructor relies on.
  clock.advance(GeoEventOutput::TRIGGER_HOLD_OFF_MS);
  position(airplane);
  pass();
  EXPECT_EQ(runner->runs().size(), 2u);
  EXPECT_TRUE(output->Stop());
}

// A command that never ends is killed once Stop has waited its time, so the worker is always joined.
TEST_F(GeoEventOutputTest, StopKillsACommandThatDoesNotEnd) {
  testing::TempDirectory dir;
  auto hanging =
      std::make_shared<GeoEventOutput>(std::make_unique<SpawnProcessRunner>(GeoEventOutput::SHOWN_OUTPUT_BYTES), 200ms);
  hanging->setAirportController(table);
  hanging->params = output->params;
  // The created file tells the test that the command is running. exec turns the shell into sleep,
  // so killing the spawned process ends the sleep itself and leaves no child behind.
  hanging->params["command"] = "/bin/sh -c touch " + dir.file("started") + "; exec sleep 60";
  hanging->Process(aircraft(WITH_RECORD, 5000),
                   std::make_shared<GeoEvent>(clock.nowMs(), 5000, CENTRE_LAT, CENTRE_LON, clock.nowMs(), 0, 0, 0));
  ASSERT_TRUE(hanging->Start());
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Stopping before the command had started would not exercise the kill.
  while (!std::filesystem::exists(dir.file("started")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  auto stopping = std::chrono::steady_clock::now();
  EXPECT_TRUE(hanging->Stop());
  // The limit lies far above the 200 ms wait and far below the 60 s sleep, so passing means the
  // command was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
  EXPECT_EQ(console.lines(), (Lines{"Cannot run command " + hanging->params["command"] + " due to exception: cancelled",
                                    "[STOP] Thread for GeoEventOutput has been finished"}));
}

// Decoding threads hand positions over at once while the worker drains: none is lost, and each
// aircraft runs the command once (the clock stands still).
TEST_F(GeoEventOutputTest, PositionsFromManyThreadsAreEachTakenOnce) {
  constexpr int THREADS = 4;
  constexpr int AIRCRAFT_PER_THREAD = 250;
  std::vector<AirplanePtr> airplanes;
  // The aircraft are made before any thread starts, because aircraft() adds to the table and
  // clears the console.
  for (int i = 0; i < THREADS * AIRCRAFT_PER_THREAD; ++i) airplanes.push_back(aircraft(0x200000 + i, 5000));
  ASSERT_TRUE(output->Start());
  std::vector<std::thread> producers;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value since the loop changes it; the other references stay valid because
    // the threads are joined in this scope. Each thread has its own 250 aircraft, so 3000
    // positions are queued for 1000 expected runs.
    producers.emplace_back([&, t] {
      for (int repeat = 0; repeat < 3; ++repeat) {
        for (int i = 0; i < AIRCRAFT_PER_THREAD; ++i) position(airplanes[t * AIRCRAFT_PER_THREAD + i]);
      }
    });
  }
  for (auto& producer : producers) producer.join();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (runner->runs().size() < airplanes.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  // Stop ends the worker before the runs are read for the last time, so the count can no longer
  // change.
  EXPECT_TRUE(output->Stop());
  std::vector<Argv> runs = runner->runs();
  EXPECT_EQ(runs.size(), airplanes.size());
  std::sort(runs.begin(), runs.end());
  // Sorting puts equal vectors side by side, so finding no equal neighbours, together with the
  // matching count, proves one run for each aircraft.
  EXPECT_EQ(std::adjacent_find(runs.begin(), runs.end()), runs.end());
}

// Positions resolved by the aircraft reach the trigger through the table's handler list.
TEST_F(GeoEventOutputTest, APositionResolvedByTheIntakeReachesTheTrigger) {
  ASSERT_TRUE(output->configure());
  auto airplane = aircraft(WITH_RECORD, 5000);
  // Process is not called here: the aircraft receives the table's handler list and passes the
  // position on itself. The output is in that list because the fixture attached it to the table.
  airplane->addEvent(
      std::make_shared<GeoEvent>(clock.nowMs(), 5000, CENTRE_LAT, CENTRE_LON, clock.nowMs() + 1, 0, 0, 0),
      DECODED_FEED_DF, "", &table.geoEventHandlers());
  pass();
  EXPECT_EQ(runner->runs().size(), 1u);
}

}  // namespace
}  // namespace planemux
