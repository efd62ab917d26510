// The built binary fed values no aircraft may take (positions beyond a pole, velocity components
// without information, NaN and infinities), with the app service showing what the aircraft took.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "helpers/FeedServer.h"
#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"
#include "support/Json.h"

namespace planemux {
namespace {

using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

// Sends implausible or malformed aircraft data to the running program over real connections and
// checks what comes out at the other end. Each case of the first test names a feed, the lines to
// send and the values expected for one aircraft. The lines go out followed by a marker message,
// and once the console reports the marker's aircraft, the test asks the app service for its JSON
// list and compares the named values. A separate test sends control characters and checks that the
// console and the error file show them only in escaped form.
enum class Feed { Avr, BaseStationText };

struct HostileCase {
  const char* name;
  Feed feed;
  // Without line ends, which the test adds.
  std::vector<std::string> lines;
  // Has to differ from the markers' 4840D6, or the wait for the marker could end on the case's own
  // lines.
  const char* icao;
  Json served;  // the keys the aircraft's document must hold, with their values
};

// Sent after a case's lines on the same connection: once it has created its aircraft, every
// line before it has been decoded.
const std::string AVR_MARKER = "*8D4840D6202CC371C32CE0576098;";
// Carries the same address as the AVR marker, so one wait for "Added 4840D6" serves both feeds.
const std::string TEXT_MARKER =
    "MSG,1,1,1,4840D6,1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,KLM1023,,,,,,,,0,0,0,0";

// Builds a line for aircraft 4CA2D6. The fields begin with the callsign, followed by altitude,
// speed, track, latitude, longitude, vertical rate and squawk, then four flags. So
// ",35000,,,53.3,-6.2,,,0,0,0,0" has no callsign, an altitude of 35000 and a position, but no
// speed or track.
std::string sbs(const std::string& kind, const std::string& fields) {
  return "MSG," + kind + ",1,1,4CA2D6,1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000," + fields;
}

// Test names carry the case's name, never its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileFeedEndToEndTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFeedEndToEndTest, TheAppServiceShowsOnlyPlausibleValues) {
  const HostileCase& c = GetParam();
  TempDirectory dir;
  // The two feeds connect in opposite directions: the program dials this server for text, while
  // for AVR it listens and the test dials in. Being declared before the program, the server is
  // still there when the program object is destroyed.
  testing::FeedServer textFeed;
  std::uint16_t avrPort = testing::freePort(), appPort = testing::freePort();
  // The app service on loopback only, where no DNS-SD advertisement goes out.
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}},
    {{"type": "sbs3_tcp", "name": "text in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "bonjour", "name": "app service", "host": "127.0.0.1", "port": {}}}]}})",
                                  avrPort, textFeed.port(), appPort));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput("app service started: OK\n")) << planemux.output();

  std::string text;
  for (const std::string& line : c.lines) text += line + "\n";
  // Declared outside the branch so that the connection stays open until the test ends. The class
  // serves here as a plain TCP client.
  std::unique_ptr<BonjourApp> avr;
  if (c.feed == Feed::Avr) {
    avr = BonjourApp::connect("127.0.0.1", avrPort);
    ASSERT_TRUE(avr);
    avr->send(text + AVR_MARKER + "\n");
  } else {
    // The program makes this connection itself, so the test must wait for it before writing.
    ASSERT_TRUE(textFeed.waitForConnections(1));
    textFeed.write(text + TEXT_MARKER + "\n");
  }
  ASSERT_TRUE(planemux.waitForOutput("Added 4840D6")) << planemux.output();

  auto app = BonjourApp::connect("127.0.0.1", appPort);
  ASSERT_TRUE(app);
  app->send({0xFF, 0, 0});
  auto answer = app->plainAnswer();
  ASSERT_TRUE(answer) << planemux.output();
  Json list;
  ASSERT_NO_THROW(list = Json::parse(*answer)) << *answer;
  // Points into the list, which therefore must not change while the pointer is in use. It stays
  // null if the aircraft is absent, and the check after the loop then prints the whole answer.
  const Json* aircraft = nullptr;
  for (const Json& document : list) {
    if (document.at("icao") == c.icao) aircraft = &document;
  }
  ASSERT_TRUE(aircraft) << *answer;
  // Only the keys a case names are compared. A missing key makes at() throw, which fails the test
  // as well.
  for (const auto& [key, value] : c.served.items()) EXPECT_EQ(aircraft->at(key), value) << key << " in " << *answer;

  planemux.signal(SIGTERM);
  EXPECT_EQ(planemux.wait(), 0) << planemux.output();
}

// Refused values must appear as 0, or must leave room for the good line that follows. In the
// velocity frames a raw component of 0 means no information and raw n means n - 1 knots, so raw 82
// southward is 81 kt. 1e400 is beyond the range of a double, whose limit is near 1.8e308. The
// track 90.7 is served as 90, its fraction dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFeedEndToEndTest,
    ::testing::Values(
        // A public pair of valid frames 200 ms apart whose latitudes decode to 113.2.
        HostileCase{"CprPairBeyondThePoleGivesNoPosition",
                    Feed::Avr,
                    {"*8D485A3358C3837A27D1B1902BB6;", "*8D485A3358C3863872E86A01F1D9;"},
                    "485A33",
                    {{"latitude", 0.0}, {"longitude", 0.0}}},
        HostileCase{"GroundSpeedWithoutEastWestGivesNoSpeed",
                    Feed::Avr,
                    {"*8DA1B2C19900008A4000009A1FB3;"},
                    "A1B2C1",
                    {{"speed", 0}, {"heading", 0}}},
        HostileCase{"GroundSpeedWithoutNorthSouthGivesNoSpeed",
                    Feed::Avr,
                    {"*8DA1B2C299045200000000BA9271;"},
                    "A1B2C2",
                    {{"speed", 0}, {"heading", 0}}},
        HostileCase{"SupersonicWithoutEastWestGivesNoSpeed",
                    Feed::Avr,
                    {"*8DA1B2C49A00008A4000007B2200;"},
                    "A1B2C4",
                    {{"speed", 0}, {"heading", 0}}},
        // East-west raw 1 is 0 kt: 81 kt due south.
        HostileCase{"GroundSpeedOfZeroKnotsEastWestCounts",
                    Feed::Avr,
                    {"*8DA1B2C39900018A40000064A139;"},
                    "A1B2C3",
                    {{"speed", 81}, {"heading", 180}}},
        HostileCase{"NaNLatitudeLeavesTheNextPositionFree",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,,NaN,-6.2,,,0,0,0,0"), sbs("3", ",35000,,,53.3,-6.2,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 53.3}, {"longitude", -6.2}}},
        HostileCase{"InfiniteLongitudeLeavesTheNextPositionFree",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,,53.3,-Infinity,,,0,0,0,0"), sbs("3", ",35000,,,53.3,-6.2,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 53.3}, {"longitude", -6.2}}},
        HostileCase{"OverflowingLatitudeLeavesTheNextPositionFree",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,,1e400,-6.2,,,0,0,0,0"), sbs("3", ",35000,,,53.3,-6.2,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 53.3}, {"longitude", -6.2}}},
        HostileCase{"FloatSuffixLatitudeIsNoPosition",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,,5.5f,-6.2,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 0.0}, {"longitude", 0.0}}},
        HostileCase{"DoubleSuffixLongitudeIsNoPosition",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,,53.3,-6.2d,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 0.0}, {"longitude", 0.0}}},
        HostileCase{"BlanksAroundALatitudeAreNoPosition",
                    Feed::BaseStationText,
                    {sbs("3", ",35000,,, 53.3 ,-6.2,,,0,0,0,0")},
                    "4CA2D6",
                    {{"latitude", 0.0}, {"longitude", 0.0}}},
        HostileCase{"ExponentSpeedIsNoSpeed",
                    Feed::BaseStationText,
                    {sbs("4", ",,4.2E2,,,,,,0,0,0,0")},
                    "4CA2D6",
                    {{"speed", 0}}},
        HostileCase{"InfiniteSpeedAndNaNTrackAreNotTaken",
                    Feed::BaseStationText,
                    {sbs("4", ",,Infinity,NaN,,,NaN,,0,0,0,0"), sbs("4", ",,420,90.7,,,-640,,0,0,0,0")},
                    "4CA2D6",
                    {{"speed", 420}, {"heading", 90}, {"verticalSpeed", -640}}}),
    [](const auto& row) { return std::string(row.param.name); });

// A peer's control characters reach neither the operator's terminal nor the error file as such:
// an over-long address before "WHAT?", a bad field quoted in the parse error and an AVR line's
// bad digits are escaped.
TEST(HostileFeedConsoleEndToEndTest, ControlCharactersFromAPeerAreWrittenEscaped) {
  TempDirectory dir;
  testing::FeedServer textFeed;
  std::uint16_t avrPort = testing::freePort();
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}},
    {{"type": "sbs3_tcp", "name": "text in", "host": "127.0.0.1", "port": {}}}], "output": []}})",
                                  avrPort, textFeed.port()));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput("text in started: OK\n")) << planemux.output();
  ASSERT_TRUE(textFeed.waitForConnections(1));
  // The three lines are a broken address, a broken latitude and the marker. Seeing the marker's
  // aircraft shows that the two bad lines were dealt with and did not end the feed.
  textFeed.write("MSG,1,1,1,4\x1B[2J\rD,1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,KLM1023\n" +
                 sbs("3", ",35000,,,5\x1B[31m\r,-6.2,,,0,0,0,0") + "\n" + TEXT_MARKER + "\n");
  ASSERT_TRUE(planemux.waitForOutput("Added 4840D6")) << planemux.output();
  auto avr = BonjourApp::connect("127.0.0.1", avrPort);
  ASSERT_TRUE(avr);
  avr->send("*8\x1B;\n");
  // Waiting for the disconnect message ensures that the bad AVR line has been handled before the
  // signal is sent.
  ASSERT_TRUE(planemux.waitForOutput("AVR app disconnected\n")) << planemux.output();
  planemux.signal(SIGTERM);
  EXPECT_EQ(planemux.wait(), 0) << planemux.output();

  // The doubled backslashes stand for the visible text \x1B and \x0D. The last D before "WHAT?" is
  // the final character of the address that was sent.
  EXPECT_NE(planemux.output().find("4\\x1B[2J\\x0DDWHAT?"), std::string::npos) << planemux.output();
  const std::string errors = dir.read("adsb_log.err");
  EXPECT_NE(errors.find("NumberFormatError: For input string: \"5\\x1B[31m\\x0D\"\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("std::invalid_argument: not hexadecimal: 8\\x1B\n"), std::string::npos) << errors;
  // Repeats the check for any raw escape or carriage return in the whole of both texts, since the
  // searches above would still pass if a second, unescaped copy were written elsewhere.
  for (const std::string& text : {planemux.output(), errors}) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace planemux
