/*
 * Exercises the push output against a fake HTTP client, a captured console and a clock that the
 * tests move by hand. Aircraft with an emergency code are put in the shared table, then the
 * output's tick() is called directly, once per simulated worker pass. A pass that first sees a
 * code only remembers it, and a later pass posts the notification, so the tests here that expect a
 * post run at least two passes. Between passes the clock must move and the aircraft must be
 * refreshed, or they age out of the list that the output looks at. Results are read from the
 * recorded requests and the console lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "outputs/APNOutput.h"
#include "outputs/PostingFixture.h"

namespace planemux {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KNOWN_A;
using testing::KNOWN_B;
using testing::PostingTest;
using testing::UNKNOWN;

// One millisecond more than this between two passes is enough for the second pass to notify, hence
// the PERIOD + 1 steps below.
constexpr std::int64_t PERIOD = 30000;

class APNOutputTest : public PostingTest {
 protected:
  // Calls configure() rather than Start(), so each pass happens when a test calls tick(). The
  // console is cleared so that tests can compare its complete content with what they caused
  // themselves.
  APNOutputTest() {
    output.name = "apn";
    output.params = {{"relay_url", "http://127.0.0.1:8081"}, {"user_key", "key-1"}};
    EXPECT_TRUE(output.configure());
    console.clear();
  }
  // Moves the clock by `ms`, keeps the aircraft heard and runs the worker's tick.
  template <typename... Aircraft>
  void passAfter(std::int64_t ms, const Aircraft&... keep) {
    advance(ms, keep...);
    output.tick();
  }
  // The "data" text of each recorded request, in posting order. Failed posts are recorded too, and
  // at() throws if a body lacks the field.
  std::vector<std::string> notifications() const {
    std::vector<std::string> texts;
    for (const HttpRequest& request : http.requests()) texts.push_back(Json::parse(request.body).at("data"));
    return texts;
  }
  // The aircraft gets a position first because one without a position is not notified, whatever
  // its code. An empty flight gives a notification that ends in a space.
  AirplanePtr emergency(std::int32_t icao24, std::int32_t code, const std::string& flight = "KLM1234") {
    AirplanePtr a = positioned(icao24);
    callsign(a, flight);
    squawk(a, code);
    return a;
  }

  // Built after the base fixture and destroyed before it, so the table and HTTP client it is given
  // outlive it.
  APNOutput output{table, http};
};

TEST_F(APNOutputTest, TheRelayAddressIsRequired) {
  EXPECT_EQ(output.url(), "http://127.0.0.1:8081/cgi-bin/apn_send.php");
  // An address of just a slash counts as unset, like an empty one. With the missing parameter
  // below, that makes three refused starts and three identical console lines.
  for (const char* relay : {"", "/"}) {
    APNOutput other(table, http);
    other.params = {{"relay_url", relay}};
    EXPECT_FALSE(other.Start());
  }
  APNOutput missing(table, http);
  EXPECT_FALSE(missing.Start());
  EXPECT_THAT(console.lines(),
              ElementsAre("relay_url value is not set", "relay_url value is not set", "relay_url value is not set"));
  // A trailing slash is accepted and must not be doubled when the script path is appended.
  APNOutput slash(table, http);
  slash.params = {{"relay_url", "http://127.0.0.1:8081/"}};
  EXPECT_TRUE(slash.configure());
  EXPECT_EQ(slash.url(), "http://127.0.0.1:8081/cgi-bin/apn_send.php");
}

TEST_F(APNOutputTest, ACodeSeenInTwoPassesThirtyAndAHalfSecondsApartSendsOneNotification) {
  http.setReply(200, "queued\n");
  const AirplanePtr a = emergency(KNOWN_A, 7700);
  console.clear();
  output.tick();
  EXPECT_THAT(http.requests(), IsEmpty()) << "first sighting";
  passAfter(30500, a);
  ASSERT_EQ(http.requests().size(), 1u);
  const HttpRequest request = http.requests()[0];
  EXPECT_EQ(request.url, "http://127.0.0.1:8081/cgi-bin/apn_send.php");
  EXPECT_EQ(
      Json::parse(request.body),
      (Json{{"client", "Trackiva"}, {"user_key", "key-1"}, {"data", "PH-BXA squawk 7700 (Emergency) KLM1234 B738"}}));
  // The Content-Length is the size of the JSON body, not of the notification text. The reply's
  // closing newline does not appear as such: the line ends in an escaped \x0D.
  EXPECT_THAT(console.lines(), ElementsAre("Send APN: PH-BXA squawk 7700 (Emergency) KLM1234 B738",
                                           "apn POST Content-Length=" + std::to_string(request.body.size()) + " : OK",
                                           "Send APN: queued\\x0D"));
  // Ten passes of 30,001 ms add about five minutes, far below the repeat limit of 3,630,000 ms
  // tested further down.
  for (int i = 0; i < 10; ++i) passAfter(PERIOD + 1, a);
  EXPECT_EQ(http.requests().size(), 1u) << "not again within the hour";
}

struct RepeatCase {
  const char* name;
  std::int64_t afterMs;
  bool sent;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside RepeatCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

class APNRepeatTest : public APNOutputTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(APNRepeatTest, TheNextNotificationWaitsAnHourAndThirtyOneSeconds) {
  const AirplanePtr a = emergency(KNOWN_A, 7700);
  output.tick();
  passAfter(30500, a);
  ASSERT_EQ(http.requests().size(), 1u);
  // The wait counts from the pass that sent the first notification, not from the first sighting
  // 30.5 s earlier.
  passAfter(GetParam().afterMs, a);
  EXPECT_EQ(http.requests().size(), GetParam().sent ? 2u : 1u);
}

// The limit is 3,600,000 + 30,000 ms and must be exceeded: at exactly 3,630,000 nothing is sent,
// one millisecond later the second notification goes out. The names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Timing, APNRepeatTest,
                         ::testing::Values(RepeatCase{"OneMillisecondTooEarly", 3630000, false},
                                           RepeatCase{"AtTheEarliest", 3630001, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(APNOutputTest, ACodeThatClearsBeforeItsSecondPassNeverNotifies) {
  const AirplanePtr a = emergency(KNOWN_A, 7700);
  output.tick();
  squawk(a, 1200);
  // This pass must run while the harmless code is set, since the output learns of the change only
  // by looking. The 7700 seen at 61 s is then a first sighting, and the post follows at 91.5 s.
  passAfter(30500, a);
  squawk(a, 7700);
  passAfter(30500, a);
  EXPECT_THAT(http.requests(), IsEmpty()) << "the other code reset the aircraft: this is a first sighting again";
  passAfter(30500, a);
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(APNOutputTest, AChangeBetweenEmergencyCodesKeepsTheTimingAndTakesTheNewLabel) {
  const AirplanePtr a = emergency(KNOWN_A, 7600);
  output.tick();
  passAfter(30500, a);
  squawk(a, 7700);
  // Half an hour after the first notification this pass stays silent. The next one brings the
  // total to 1,800,000 + 1,830,001 = 3,630,001 ms, the earliest moment for a repeat, and it
  // carries the label of the code then set.
  passAfter(1800000, a);
  passAfter(1830001, a);
  EXPECT_THAT(notifications(), ElementsAre("PH-BXA squawk 7600 (Lost Comm) KLM1234 B738",
                                           "PH-BXA squawk 7700 (Emergency) KLM1234 B738"));
}

TEST_F(APNOutputTest, OnePassNotifiesOneAircraftTheNextWaitsForTheNextPass) {
  const AirplanePtr a = emergency(KNOWN_A, 7500, "BAW1");
  const AirplanePtr b = emergency(KNOWN_B, 7500, "BAW2");
  // The order of the table's list decides who is notified first, so the test reads it from the
  // same table instead of assuming an order.
  const auto list = table.getAirplanesByType(SELECT_POSITIONED, "", 0);
  ASSERT_EQ(list->size(), 2u);
  const std::string first = (*list)[0]->icao24() == KNOWN_A ? "PH-BXA squawk 7500 (Hijack) BAW1 B738"
                                                            : "G-EUUA squawk 7500 (Hijack) BAW2 A320";
  const std::string second = (*list)[0]->icao24() == KNOWN_A ? "G-EUUA squawk 7500 (Hijack) BAW2 A320"
                                                             : "PH-BXA squawk 7500 (Hijack) BAW1 B738";
  output.tick();
  passAfter(30500, a, b);
  EXPECT_THAT(notifications(), ElementsAre(first));
  // The second aircraft has been due since the previous pass and goes now. The first is inside its
  // repeat wait and does not take the turn again.
  passAfter(30500, a, b);
  EXPECT_THAT(notifications(), ElementsAre(first, second));
}

TEST_F(APNOutputTest, AnAircraftTheReferenceTableLacksIsNamedByItsAddress) {
  const AirplanePtr a = emergency(UNKNOWN, 7500, "");
  output.tick();
  passAfter(30500, a);
  // Without reference data there is no registration and no type, so the text starts with the
  // hexadecimal address and nothing follows the empty flight.
  EXPECT_THAT(notifications(), ElementsAre("ABCDEF squawk 7500 (Hijack) "));
}

TEST_F(APNOutputTest, AircraftOnTheGroundOrWithoutAPositionOrOldAreNeverNotified) {
  const AirplanePtr silent = emergency(UNKNOWN, 7700);
  // Ages the first aircraft before the others are created. It has a position and an emergency
  // code, so its age is the one thing that keeps it out; it is also left out of the refresh in the
  // loop below.
  clock.advance(RECENT_AIRCRAFT_MS);
  const AirplanePtr ground = positioned(KNOWN_A, 0);
  squawk(ground, 7700);
  const AirplanePtr unplaced = aircraft(KNOWN_B);
  // An altitude above zero puts this aircraft in the air, leaving the missing position as the
  // reason for silence.
  unplaced->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), 12000, AltitudeEvent::UNITS::UNIT_FEET), 17, "",
                     nullptr);
  squawk(unplaced, 7700);
  output.tick();
  for (int i = 0; i < 4; ++i) passAfter(PERIOD + 1, ground, unplaced);
  EXPECT_THAT(http.requests(), IsEmpty());
}

TEST_F(APNOutputTest, AFailedPostPrintsNoReplyAndIsNotRetriedWithinTheHour) {
  const AirplanePtr a = emergency(KNOWN_A, 7700);
  console.clear();
  http.setFailing(true);
  output.tick();
  ::testing::internal::CaptureStderr();
  // The failing post runs with stderr captured and discarded, which keeps it out of the test log.
  // On the console it leaves two lines, with no third line for a reply.
  passAfter(30500, a);
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(console.lines(),
              ElementsAre("Send APN: PH-BXA squawk 7700 (Emergency) KLM1234 B738",
                          "apn POST Content-Length=" + std::to_string(http.requests()[0].body.size()) + " : ERROR"));
  http.setFailing(false);
  // The client works again and more than a period has passed, yet the count stays at one: a failed
  // attempt starts the repeat wait just as a successful one does.
  passAfter(PERIOD + 1, a);
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(APNOutputTest, TextFromTheNetworkIsEscapedOnTheConsoleAndSentAsItCame) {
  http.setReply(200, "ok\x1b[2J");
  const AirplanePtr a = emergency(UNKNOWN, 7700, "AB\nC\x1b");
  console.clear();
  output.tick();
  passAfter(30500, a);
  ASSERT_EQ(http.requests().size(), 1u);
  // The JSON body keeps the newline and the escape character unchanged. Only the console copy is
  // escaped, because raw control characters from a callsign or a reply could split lines or drive
  // the terminal.
  EXPECT_EQ(Json::parse(http.requests()[0].body)["data"], "ABCDEF squawk 7700 (Emergency) AB\nC\x1b");
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Send APN: ABCDEF squawk 7700 (Emergency) AB\\x0AC\\x1B");
  EXPECT_EQ(lines[2], "Send APN: ok\\x1B[2J\\x0D");
}

TEST_F(APNOutputTest, AnAircraftThatLeftTheTableStartsAfreshWhenItReturns) {
  const AirplanePtr a = emergency(KNOWN_A, 7700);
  output.tick();
  passAfter(30500, a);
  ASSERT_EQ(http.requests().size(), 1u);
  // No aircraft is passed here, so nothing is refreshed and the entry outlives the table's timeout
  // by one millisecond.
  advance(table.timeoutSeconds() * 1000 + 1);
  table.CleanupAirplanes();
  ASSERT_EQ(table.size(), 0u);
  output.tick();  // forgets it
  const AirplanePtr back = emergency(KNOWN_A, 7700);
  // A first sighting again, despite the earlier notification. The pass after it sends the second
  // one without the hour's wait.
  passAfter(PERIOD + 1, back);
  passAfter(PERIOD + 1, back);
  EXPECT_EQ(http.requests().size(), 2u);
}

}  // namespace
}  // namespace planemux
