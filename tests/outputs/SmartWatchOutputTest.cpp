/*
 * Pins down the text a smart watch receives: one line of bar-separated fields per aircraft,
 * optionally limited to the nearest ones with their distance at the end. Most tests call the
 * handler directly, on a table filled at manual clock times. The last two run the complete output
 * on a loopback port and check how it starts, publishes its port and stops.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"
#include "outputs/SmartWatchOutput.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::ManualClock;

// The reference row for 4840D6, the source of the type, registration and airline in the full-line
// test.
constexpr const char* AIRCRAFTS = "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n";
constexpr double WATCH_LAT = 51.0;
constexpr double WATCH_LON = 10.0;  // a longitude of 0 means no position
// Length of one degree of latitude, about 69.09 miles. Moving straight north keeps the longitude
// equal, so miles convert to degrees by a single division.
constexpr double MILES_PER_DEGREE = 3958.75 * M_PI / 180.0;

// Latitude north of the watch at which an aircraft is `miles` away.
double northBy(double miles) { return WATCH_LAT + miles / MILES_PER_DEGREE; }

// Fills the constructor's FTP parameter and throws on any retrieval, so these tests do not reach a
// METAR server.
class NoFtp final : public FtpClient {
 public:
  FtpRetrieval retrieveText(const std::string&, std::uint16_t, const std::string&, const std::atomic<bool>*) override {
    throw FtpError("not used");
  }
};

class AppleHandlerTest : public ::testing::Test {
 protected:
  // The altitude goes in before the position, both stamped with the present manual time, so the
  // aircraft counts as recent until the clock is advanced.
  AirplanePtr add(std::int32_t icao, double lat, double lon = WATCH_LON, std::int32_t altitude = 35000) {
    AirplanePtr airplane = table.getAirplane(icao, 17, true, true, std::nullopt);
    airplane->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), altitude, AltitudeEvent::UNITS::UNIT_FEET), 17,
                       "", nullptr);
    airplane->addEvent(std::make_shared<GeoEvent>(clock.nowMs(), altitude, lat, lon, clock.nowMs(), 90, 400, 0),
                       DECODED_FEED_DF, "", nullptr);
    return airplane;
  }
  std::string get(const std::string& target) const {
    HttpServerRequest request;
    request.target = target;
    const HttpServerResponse answer = handler.handle(request);
    // Holds for the bad queries too: they are answered with status 200 and an empty body, not with
    // an error status.
    EXPECT_EQ(answer.status, 200);
    return answer.body;
  }
  // The addresses of the lines, in order.
  std::vector<std::string> addresses(const std::string& target) const {
    std::vector<std::string> found;
    const std::string body = get(target);
    for (std::size_t start = 0; start < body.size();) {
      // Relies on each line ending in \r\n, the last one included; the next line starts two
      // characters further on.
      const std::size_t end = body.find("\r\n", start);
      found.push_back(body.substr(start, body.find('|', start) - start));
      start = end + 2;
    }
    return found;
  }

  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, AIRCRAFTS, ""};
  AppleHandler handler{table, clock};
};

TEST_F(AppleHandlerTest, ALineHoldsEveryFieldAndTheReference) {
  AirplanePtr known = add(0x4840D6, 51.5, -0.12);
  known->addEvent(std::make_shared<FlightEvent>(clock.nowMs(), "KLM1023"), 17, "", nullptr);
  known->addEvent(std::make_shared<IdentityEvent>(clock.nowMs(), 7700), 5, "", nullptr);
  // Heading, speed and vertical speed are read back from the aircraft, so this test fixes their
  // place in the line and not their values.
  const std::string prefix = "4840D6|51.500000|-0.120000|35000|KLM1023|" + std::to_string(known->heading()) + "|" +
                             std::to_string(known->speed()) + "|" + std::to_string(known->verticalSpeed()) + "|";
  EXPECT_EQ(get("/a"), prefix + "B738|PH-BXA|7700|KLM\r\n");
}

TEST_F(AppleHandlerTest, WithoutAReferenceTheThreeTextsAreEmpty) {
  AirplanePtr unknown = add(0x00ABCD, -33.9, 151.2, 1200);
  // The address is padded to six digits. The callsign is empty, then type and registration are
  // empty, the squawk is 0 and the airline is empty.
  const std::string expected = "00ABCD|-33.900000|151.200000|1200||" + std::to_string(unknown->heading()) + "|" +
                               std::to_string(unknown->speed()) + "|" + std::to_string(unknown->verticalSpeed()) +
                               "|||0|\r\n";
  EXPECT_EQ(get("/a"), expected);
}

TEST_F(AppleHandlerTest, NumPicksTheNearestFirstWithTheirDistances) {
  add(0x000001, northBy(30));
  add(0x000002, northBy(2.125));
  add(0x000003, northBy(10));
  add(0x000004, northBy(1));
  EXPECT_EQ(addresses("/a?lat=51&lon=10&num=3"), (std::vector<std::string>{"000004", "000002", "000003"}));
  const std::string body = get("/a?lat=51&lon=10&num=1");
  // The last seven characters are the bar, the four of 1.00 and the line end, so the distance is
  // the final field.
  EXPECT_EQ(body.substr(body.size() - 7), "|1.00\r\n");
  EXPECT_EQ(addresses("/a?lat=51&lon=10&num=100").size(), 4u) << "more than there are: all of them";
}

TEST_F(AppleHandlerTest, RangeKeepsFiveMilesAndDropsFivePointZeroOne) {
  // Just inside the limit, yet printed as 5.00: the range is compared with the unrounded distance
  // and only the text has two decimals.
  add(0x000005, northBy(4.999999));
  add(0x000006, northBy(5.01));
  add(0x000007, northBy(1));
  const std::string body = get("/a?lat=51&lon=10&num=10&range=5");
  EXPECT_EQ(addresses("/a?lat=51&lon=10&num=10&range=5"), (std::vector<std::string>{"000007", "000005"}));
  EXPECT_NE(body.find("|5.00\r\n"), std::string::npos);
}

TEST_F(AppleHandlerTest, NumZeroOrBelowGivesAllInTableOrderWithoutDistances) {
  add(0x000003, northBy(10));
  add(0x000001, northBy(30));
  add(0x000002, northBy(1));
  const auto tableOrder = addresses("/a");
  ASSERT_EQ(tableOrder.size(), 3u);
  // Without a positive num the range is ignored as well: the aircraft at 10 and 30 miles stay
  // listed despite range=5.
  for (const char* target : {"/a?lat=51&lon=10&num=0&range=5", "/a?lat=51&lon=10&num=-2", "/a?lat=51&lon=10"}) {
    EXPECT_EQ(addresses(target), tableOrder) << target;
    EXPECT_EQ(get(target).find("|30.00"), std::string::npos) << target;
  }
}

TEST_F(AppleHandlerTest, AnAircraftAtTheWatchHasNoDistanceField) {
  add(0x000008, WATCH_LAT, WATCH_LON);
  const std::string body = get("/a?lat=51&lon=10&num=1");
  // Twelve fields make eleven bars; a distance would add a twelfth. Here it is zero and is left
  // out, even though num asks for distances.
  EXPECT_EQ(std::count(body.begin(), body.end(), '|'), 11) << body;
}

TEST_F(AppleHandlerTest, OnlyRecentPositionedAircraftAreListed) {
  add(0x000009, northBy(1));
  // The first aircraft is now exactly at the age limit, which already excludes it. The third one
  // has no position at all.
  clock.advance(RECENT_AIRCRAFT_MS);
  add(0x00000A, northBy(2));
  table.getAirplane(0x00000B, 17, true, true, std::nullopt);
  EXPECT_EQ(addresses("/a"), (std::vector<std::string>{"00000A"}));
}

struct BadQueryCase {
  const char* name;
  const char* target;
};

class AppleHandlerBadQueryTest : public AppleHandlerTest, public ::testing::WithParamInterface<BadQueryCase> {};

TEST_P(AppleHandlerBadQueryTest, AnswersAnEmptyBody) {
  // With an aircraft in the table, an empty answer must come from the query and not from having
  // nothing to list.
  add(0x000001, northBy(1));
  EXPECT_EQ(get(GetParam().target), "");
}

// 1e400 has the form of a number but exceeds the range of a double. %2C decodes to a comma, so
// that latitude has a stray character after it. In the last case a piece has neither name nor
// value.
INSTANTIATE_TEST_SUITE_P(Queries, AppleHandlerBadQueryTest,
                         ::testing::Values(BadQueryCase{"LettersForLat", "/a?lat=abc&lon=10&num=3"},
                                           BadQueryCase{"EscapedCommaAfterLat", "/a?lat=51.5%2C&lon=10&num=3"},
                                           BadQueryCase{"FractionalNum", "/a?lat=51&lon=10&num=2.5"},
                                           BadQueryCase{"LettersForRange", "/a?lat=51&lon=10&num=2&range=x"},
                                           BadQueryCase{"NotANumberLat", "/a?lat=NaN&lon=10&num=3"},
                                           BadQueryCase{"ExponentLat", "/a?lat=1e400&lon=10&num=3"},
                                           BadQueryCase{"NamelessPiece", "/a?lat=1&="}),
                         testing::CaseName());

HttpResponse fetch(std::uint16_t port, const std::string& target) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + target;
  return CurlHttpClient().perform(request);
}

TEST(SmartWatchOutputTest, PublishesItsPortAndServesBothContexts) {
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, AIRCRAFTS, ""};
  NoFtp ftp;
  SmartWatchOutput output(table, clock, ftp);
  // Port 0 lets the system pick a free port. The probe is destroyed as the lambda returns, which
  // releases the port for the output to bind.
  const std::uint16_t port = [] {
    HttpServer probe;
    probe.start(0);
    return probe.port();
  }();
  output.port = port;
  ASSERT_TRUE(output.Start());
  EXPECT_EQ(table.smartWatchPort(), port);
  EXPECT_EQ(fetch(port, "/a").status, 200);
  EXPECT_EQ(fetch(port, "/about").status, 200) << "any path that begins with /a";
  // No station is named in this request; the body shows that the second context answered.
  EXPECT_EQ(fetch(port, "/metar").body, "Not found\r\n");
  EXPECT_EQ(fetch(port, "/other").status, 404);
  EXPECT_TRUE(output.Stop());
  EXPECT_EQ(table.smartWatchPort(), port) << "the port stays published";
  // Stopping a second time still reports success.
  EXPECT_TRUE(output.Stop());
}

TEST(SmartWatchOutputTest, StartFailsWithoutAPortOrWhenItIsTaken) {
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, AIRCRAFTS, ""};
  NoFtp ftp;
  SmartWatchOutput output(table, clock, ftp);
  // With no port set, Start gives up before publishing anything, so the table still holds 0.
  EXPECT_FALSE(output.Start());
  EXPECT_EQ(table.smartWatchPort(), 0);

  // Unlike the probe above, this server stays alive to the end of the test and keeps the port
  // occupied.
  HttpServer holder;
  holder.start(0);
  output.port = holder.port();
  EXPECT_FALSE(output.Start());
  EXPECT_EQ(table.smartWatchPort(), holder.port()) << "published before the server is made";
  // Stop succeeds even though no server was ever started.
  EXPECT_TRUE(output.Stop());
}

}  // namespace
}  // namespace planemux
