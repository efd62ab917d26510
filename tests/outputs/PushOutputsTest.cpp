/*
 * Exercises the two outputs that push JSON by POST: one sends a snapshot of the recent aircraft,
 * the other sends the events that came after its cursor. Tests mostly skip the worker thread and
 * call configure, beginWork and tick themselves, moving a manual clock in between. They then look
 * at the requests that http recorded and the lines on the console. Both outputs read the same
 * table, so what a test puts there, and when, decides what a tick sends. The last test covers the
 * start-up list that builds these outputs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

#include "ComponentKinds.h"
#include "helpers/AirplaneDocuments.h"
#include "outputs/PostingFixture.h"
#include "outputs/RealtimeOutput.h"
#include "outputs/RestOutput.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::KNOWN_A;
using testing::KNOWN_B;
using testing::PostingTest;
using testing::UNKNOWN;

class PushOutputsTest : public PostingTest {
 protected:
  // Fills in what a configuration entry would supply. It has to run before configure or beginWork,
  // which work from these values.
  template <typename Output>
  void setUp(Output& output, std::map<std::string, std::string> settings) {
    output.name = "push";
    output.host = "http://127.0.0.1";
    output.port = 8080;
    output.params = std::move(settings);
  }
  // An index past the recorded requests gives a null Json, not a read beyond the vector.
  Json postedBody(std::size_t index = 0) const {
    const auto requests = http.requests();
    return index < requests.size() ? Json::parse(requests[index].body) : Json();
  }

  RealtimeOutput realtime{table, http};
  RestOutput rest{table, http};
};

// The optional members stand for settings that an entry may leave out.
struct TargetCase {
  const char* name;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  std::optional<std::string> url;
  const char* target;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// object's raw bytes.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PushTargetTest : public PushOutputsTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(PushTargetTest, TheTargetIsHostColonPortSlashUrlAsGiven) {
  const TargetCase& c = GetParam();
  // A braced list needs one element type, hence the casts of both outputs to their common base.
  for (PeriodicOutput* output : {static_cast<PeriodicOutput*>(&realtime), static_cast<PeriodicOutput*>(&rest)}) {
    output->host = c.host;
    output->port = c.port;
    // A missing url leaves the key absent from the settings, which differs from storing an empty
    // text.
    if (c.url) output->params["url"] = *c.url;
    // Configuring succeeds even when host, port and url are all missing; each one then appears in
    // the target as the word null.
    EXPECT_TRUE(output->configure());
  }
  EXPECT_EQ(realtime.url(), c.target);
  EXPECT_EQ(rest.url(), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PushTargetTest,
    ::testing::Values(TargetCase{"Plain", "http://127.0.0.1", 8080, "cgi/in.php", "http://127.0.0.1:8080/cgi/in.php"},
                      TargetCase{"LeadingSlashKept", "http://127.0.0.1", 80, "/in", "http://127.0.0.1:80//in"},
                      TargetCase{"MissingPartsUnusable", std::nullopt, std::nullopt, std::nullopt, "null:null/null"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PushOutputsTest, ASnapshotHoldsTheRecentAircraftOfTheSelection) {
  setUp(realtime, {{"url", "in"}, {"user_key", "key-1"}});
  ASSERT_TRUE(realtime.configure());
  ASSERT_TRUE(realtime.beginWork());
  // The age limit is exclusive: an aircraft of exactly 60000 ms is left out and one of 59999 ms is
  // kept, so the single millisecond between these two decides the result.
  const AirplanePtr old = positioned(UNKNOWN);
  clock.advance(1);
  const AirplanePtr edge = positioned(KNOWN_B);
  const AirplanePtr fresh = positioned(KNOWN_A);
  advance(59999, fresh);  // `old` is now 60000 ms old, `edge` 59999 ms
  console.clear();
  realtime.tick();
  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "http://127.0.0.1:8080/in");
  const Json body = postedBody();
  EXPECT_EQ(body["client"], "Trackiva");
  EXPECT_EQ(body["user_key"], "key-1");
  // Built after the tick but at the same manual time, so values that depend on the clock agree
  // with the posted ones.
  std::vector<Json> expected{Json::parse(testing::appDocument(*fresh, false)),
                             Json::parse(testing::appDocument(*edge, false))};
  std::vector<Json> posted(body["airplanes"].begin(), body["airplanes"].end());
  // The order of aircraft in the body is not part of this check, so both lists are sorted by
  // address before they are compared.
  auto byIcao = [](const Json& a, const Json& b) { return a["icao"] < b["icao"]; };
  std::sort(expected.begin(), expected.end(), byIcao);
  std::sort(posted.begin(), posted.end(), byIcao);
  EXPECT_EQ(posted, expected);
  EXPECT_THAT(console.lines(),
              ElementsAre("push POST Content-Length=" + std::to_string(requests[0].body.size()) + " : OK"));
}

TEST_F(PushOutputsTest, ASnapshotWithNoRecentAircraftPostsAndPrintsNothing) {
  setUp(realtime, {{"url", "in"}});
  realtime.configure();
  realtime.beginWork();
  positioned(KNOWN_A);
  // Exactly the limit, so the only aircraft has just dropped out and the tick has nothing to send.
  clock.advance(60000);
  console.clear();
  realtime.tick();
  EXPECT_THAT(http.requests(), IsEmpty());
  EXPECT_THAT(console.lines(), IsEmpty());
}

// One aircraft is airborne, one is on the ground at altitude 0 and one has no position. Mode 0
// selects the first, mode 2 the other two and mode 9 all three.
TEST_F(PushOutputsTest, TheModeChoosesTheSelection) {
  const AirplanePtr flying = positioned(KNOWN_A);
  const AirplanePtr ground = positioned(KNOWN_B, 0);
  const AirplanePtr unplaced = aircraft(UNKNOWN);
  struct Case {
    const char* mode;
    std::vector<std::string> icaos;
  };
  for (const Case& c :
       {Case{"0", {"4840D6"}}, Case{"2", {"40621D", "ABCDEF"}}, Case{"9", {"40621D", "4840D6", "ABCDEF"}}}) {
    SCOPED_TRACE(c.mode);
    // A new output for each mode, with the recorder cleared, makes request 0 the one this case
    // produced.
    RealtimeOutput output(table, http);
    setUp(output, {{"url", "in"}, {"mode", c.mode}});
    http.clear();
    output.configure();
    ASSERT_TRUE(output.beginWork());
    output.tick();
    const Json body = postedBody();
    std::vector<std::string> icaos;
    for (const Json& airplane : body["airplanes"]) icaos.push_back(airplane["icao"]);
    // Posted order is the table's own; the expected lists are written in ascending order.
    std::sort(icaos.begin(), icaos.end());
    EXPECT_EQ(icaos, c.icaos);
  }
}

// The signed 8-bit range is -128 to 127, so 128 and -129 are the nearest values outside it on
// either side.
TEST_F(PushOutputsTest, AModeThatIsNotASigned8BitNumberEndsTheWorkerWithoutItsStopLine) {
  positioned(KNOWN_A);
  for (const char* mode : {"128", "-129", "x", ""}) {
    SCOPED_TRACE(mode);
    console.clear();
    RealtimeOutput output(table, http, {10ms, 2000ms});
    setUp(output, {{"url", "in"}, {"mode", mode}});
    // Called directly first to pin the exception type; the run on the worker thread below can only
    // be judged by its effects.
    EXPECT_THROW(output.beginWork(), NumberFormatError);
    ::testing::internal::CaptureStderr();
    // Start succeeds because the mode is parsed later, on the worker. The exception ends that
    // thread, its text goes to stderr, and Stop still reports success.
    ASSERT_TRUE(output.Start());
    // Gives the worker time to start and fail before Stop is called.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(output.Stop());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(mode));
    EXPECT_THAT(console.lines(), IsEmpty());
    EXPECT_THAT(http.requests(), IsEmpty());
  }
}

TEST_F(PushOutputsTest, TheUserKeyIsCopiedWhenTheEntryHasIt) {
  positioned(KNOWN_A);
  struct Case {
    std::optional<std::string> key;
  };
  for (const Case& c : {Case{std::nullopt}, Case{""}, Case{"k"}}) {
    SCOPED_TRACE(c.key.value_or("(none)"));
    RealtimeOutput output(table, http);
    setUp(output, {{"url", "in"}});
    if (c.key) output.params["user_key"] = *c.key;
    http.clear();
    output.configure();
    output.beginWork();
    output.tick();
    const Json body = postedBody();
    EXPECT_EQ(body.contains("user_key"), c.key.has_value());
    // When the key is absent, both sides fall back to the same placeholder, so one comparison
    // covers every case.
    EXPECT_EQ(body.value("user_key", "(none)"), c.key.value_or("(none)"));
  }
}

TEST_F(PushOutputsTest, TheEventPushSendsOnlyEventsNewerThanItsCursorAndNeverResends) {
  // Switched on before the aircraft is created, so that its events are kept for the push to find.
  table.recordAllEvents(true);
  const AirplanePtr a = positioned(KNOWN_A);  // before the start: never sent
  clock.advance(1000);
  setUp(rest, {{"url", "events"}, {"user_key", "k"}, {"interval", "10"}});
  ASSERT_TRUE(rest.configure());
  const std::int64_t started = clock.nowMs();
  // The cursor starts at the time of configure, not at zero, so events already in the table do not
  // go out.
  EXPECT_EQ(rest.since(), started);
  squawk(a, 1200);  // at the cursor itself: not newer
  // Nothing is newer than the cursor, and an empty pass makes no request at all.
  rest.tick();
  EXPECT_THAT(http.requests(), IsEmpty());

  // One millisecond more than the 10 s interval.
  clock.advance(10001);
  callsign(a, "KLM1234");
  rest.tick();
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "http://127.0.0.1:8080/events");
  const Json body = postedBody();
  EXPECT_EQ(body["client"], "Trackiva");
  EXPECT_EQ(body["user_key"], "k");
  ASSERT_EQ(body["airplanes"].size(), 1u);
  EXPECT_EQ(body["airplanes"][0]["icao24"], "4840D6");
  // The aircraft now has position, squawk and callsign events, but only the callsign lies after
  // the cursor.
  EXPECT_EQ(body["airplanes"][0]["events"].size(), 1u);
  // The tick moved the cursor up to its own time, which is why the next pass finds nothing.
  EXPECT_EQ(rest.since(), clock.nowMs());

  clock.advance(10001);
  rest.tick();
  EXPECT_EQ(http.requests().size(), 1u) << "nothing new, nothing sent";
}

TEST_F(PushOutputsTest, EventsOfAFailedPostAreNotOfferedAgain) {
  table.recordAllEvents(true);
  setUp(rest, {{"url", "events"}, {"interval", "10"}});
  rest.configure();
  clock.advance(1);
  const AirplanePtr a = positioned(KNOWN_A);
  console.clear();
  http.setFailing(true);
  ::testing::internal::CaptureStderr();
  rest.tick();
  ::testing::internal::GetCapturedStderr();
  // The pass at 1 ms offered the aircraft's position events and failed, but the cursor moved on
  // regardless. The later squawk therefore travels alone.
  EXPECT_THAT(console.lines(), ElementsAre(HasSubstr(" : ERROR")));
  http.setFailing(false);
  clock.advance(10001);
  squawk(a, 7000);
  rest.tick();
  // The recorder counts the failed request too, so the second body is at index 1.
  ASSERT_EQ(http.requests().size(), 2u);
  const Json events = postedBody(1)["airplanes"][0]["events"];
  ASSERT_EQ(events.size(), 1u) << "only the event after the failed pass";
}

// The whole body as the receiver gets it: the entries in the table's order, each aircraft's events
// newest first in their own key order and number forms, an escaped callsign, then the identity.
TEST_F(PushOutputsTest, TheEventPushPostsTheEventsAndItsIdentityByteForByte) {
  table.recordAllEvents(true);
  setUp(rest, {{"url", "events"}, {"user_key", "k\"1"}, {"interval", "10"}});
  ASSERT_TRUE(rest.configure());
  // The whole seconds between these steps become the timestamps 1700000001, 1700000002 and
  // 1700000003 in the expected text.
  clock.advance(1000);
  const AirplanePtr a = positioned(KNOWN_A, 35000, 52.25, 4.5);
  clock.advance(1000);
  // A quote, a backslash, a control character and a two-byte UTF-8 letter: the first three must
  // come out escaped, the last as its plain bytes.
  callsign(a, "KL\"M\\1\x01\xc3\xbc");
  clock.advance(1000);
  // 1.0e7 is written as 1.0E7, while 400 is written as 400.0. The 5.0e-4 in the turn report below
  // likewise takes the exponent form.
  climb(a, 1.0e7);
  const AirplanePtr b = positioned(KNOWN_B, 38000, 51.5, -0.125);
  b->addEvent(std::make_shared<TrackTurnReport>(clock.nowMs(), 0.82f, 1.0e7f, 5.0e-4f, 420, 0), 20, "", nullptr);
  // Half a second later the printed timestamp is still 1700000003, since milliseconds are cut off
  // and not rounded. The order inside the entry must still put these events ahead of the earlier
  // ones.
  clock.advance(500);
  // The flag passed as false gets no key in the expected text; only the two true ones appear.
  b->addEvent(std::make_shared<VerticalIntentionEvent>(clock.nowMs(), 1013.25f, 36000, 0, 3, true, false, true), 20, "",
              nullptr);
  squawk(b, 7700);
  positioned(UNKNOWN, 0);  // on the ground: no entry
  rest.tick();

  const std::map<std::int32_t, std::string> entries{
      {KNOWN_A, R"({"icao24":"4840D6","events":[)"
                R"({"type":"speed_event","timestamp":1700000003,"horizontal":400.0,"vertical":1.0E7},)"
                R"({"type":"flight_event","timestamp":1700000002,"number":"KL\"M\\1\u0001)"
                "\xc3\xbc"
                R"("},)"
                R"({"type":"geo_event","timestamp":1700000001,"latitude":52.25,"longitude":4.5,"altitude":35000,)"
                R"("heading":0,"speed":400,"vspeed":0},)"
                R"({"type":"altitude_event","timestamp":1700000001,"altitude":35000,"unit":"ft"}]})"},
      {KNOWN_B, R"({"icao24":"40621D","events":[)"
                R"({"type":"identity_event","timestamp":1700000003,"squawk":7700},)"
                R"({"type":"vertical_intention_event","timestamp":1700000003,"mcpAltitude":36000,)"
                R"("targetAltitudeSource":3,"pressure":1013.25,"mcpVnav":true,"mcpApproach":true},)"
                R"({"type":"track_turn_report","timestamp":1700000003,"groundSpeed":420,"rollAngle":0.82,)"
                R"("trackAngle":1.0E7,"trackAngleRate":5.0E-4},)"
                R"({"type":"geo_event","timestamp":1700000003,"latitude":51.5,"longitude":-0.125,"altitude":38000,)"
                R"("heading":0,"speed":400,"vspeed":0},)"
                R"({"type":"altitude_event","timestamp":1700000003,"altitude":38000,"unit":"ft"}]})"}};
  std::string expected = R"({"airplanes":[)";
  // The table decides the order of the aircraft, so the expected body is put together in the order
  // the table itself returns.
  const auto listed = table.getAirplanesByType(SELECT_POSITIONED, "", 0);
  for (const AirplanePtr& airplane : *listed) {
    // The text ends in a bracket before the first entry and in a brace after any other, so commas
    // fall only between entries.
    if (expected.back() == '}') expected += ',';
    // Throws if the table lists an aircraft without an expected entry, such as the one on the
    // ground.
    expected += entries.at(airplane->icao24());
  }
  expected += R"(],"client":"Trackiva","user_key":"k\"1"})";
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].body, expected);
}

TEST_F(PushOutputsTest, TheStartUpKindsBuildEachOutputAndTheRestKindKeepsEveryEventFirst) {
  std::vector<std::string_view> words;
  for (const ComponentKind& kind : componentKinds()) {
    if (kind.side == Side::Output) words.push_back(kind.type);
  }
  const std::vector<std::string_view> posting{"rest", "realtime", "elasticsearch", "apn", "lametric"};
  std::vector<std::string_view> found;
  // Filtering keeps the order of the start-up list, so the comparison checks the relative order of
  // the posting kinds and ignores other outputs between them.
  for (std::string_view word : words) {
    if (std::find(posting.begin(), posting.end(), word) != posting.end()) found.push_back(word);
  }
  EXPECT_EQ(found, posting) << "in the order start-up tests them";

  for (std::string_view word : posting) {
    // The rest kind is left until last because building it makes the table keep every event; built
    // earlier, it would spoil the check that the others leave the table alone.
    if (word == "rest") continue;
    EXPECT_EQ(findComponentKind(Side::Output, word)->buildOutput(table)->type, word);
  }
  // Uses an address not seen before, so the flag shows what the table gives to a newly created
  // aircraft. The same is done after the rest kind is built.
  EXPECT_FALSE(aircraft(0x000001)->recordAll()) << "no other posting kind changes the table";
  const ComponentKind* restKind = findComponentKind(Side::Output, "rest");
  ASSERT_TRUE(restKind);
  EXPECT_EQ(restKind->buildOutput(table)->type, "rest");
  EXPECT_TRUE(aircraft(0x000002)->recordAll());
}

}  // namespace
}  // namespace planemux
