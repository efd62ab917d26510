// The built binary with an avr input and a bonjour output: AVR lines in, the app's answers out.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"
#include "support/Json.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

// The result points into `list`, so it is valid only while that array exists unchanged; it is null
// when the aircraft is not listed.
const Json* findAircraft(const Json& list, const std::string& icao) {
  for (const Json& document : list) {
    if (document.at("icao") == icao) return &document;
  }
  return nullptr;
}

TEST(BonjourEndToEndTest, AvrFramesInTheDecodedAircraftOut) {
  TempDirectory dir;
  // Nothing holds these ports until the program binds them, so both are passed on through the
  // configuration straight away.
  std::uint16_t avrPort = testing::freePort();
  std::uint16_t appPort = testing::freePort();
  // Doubled braces are fmt's escape for single ones; the two lone {} pairs receive the ports.
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "bonjour", "name": "app service", "host": "127.0.0.1", "port": {}}}]}})",
                                  avrPort, appPort));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  // Waits for the registration and the start message together before any connection is tried.
  ASSERT_TRUE(planemux.waitForOutput(fmt::format(
      "Bonjour service registered for /127.0.0.1 port {} with cacheInterval 0 second(s)\napp service started: OK\n",
      appPort)))
      << planemux.output();

  // An identification (KLM1023) and an even/odd airborne position pair; the odd frame, the newer,
  // places the aircraft at 38000 ft, 52.26578 N 3.93891 E.
  auto feeder = BonjourApp::connect("127.0.0.1", avrPort);
  ASSERT_TRUE(feeder);
  feeder->send("*8D4840D6202CC371C32CE0576098;\n*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n");
  // The frames are decoded in the other process, so its output is the sign that an aircraft has
  // reached the table.
  ASSERT_TRUE(planemux.waitForOutput("Added 4840D6")) << planemux.output();
  ASSERT_TRUE(planemux.waitForOutput("Added 40621D")) << planemux.output();

  auto app = BonjourApp::connect("127.0.0.1", appPort);
  ASSERT_TRUE(app);
  Json plain;
  // The decoded position may land a moment after the aircraft was added.
  for (int attempt = 0; attempt < 20; ++attempt) {
    app->send({0xFF, 0, 0});
    auto text = app->plainAnswer();
    ASSERT_TRUE(text) << planemux.output();
    plain = Json::parse(*text);
    const Json* positioned = findAircraft(plain, "40621D");
    // A latitude of 0.0 is taken as not decoded yet. The loop asks up to 20 times with 100 ms
    // between, about 2 s, and the checks below report a position that still has not come.
    if (positioned && positioned->at("latitude").get<double>() != 0.0) break;
    std::this_thread::sleep_for(100ms);
  }
  // Three frames but two aircraft, since both position frames come from 40621D.
  ASSERT_EQ(plain.size(), 2u) << plain.dump();
  const Json* klm = findAircraft(plain, "4840D6");
  ASSERT_TRUE(klm);
  // Compares the first seven characters, so padding after the flight number does not matter.
  EXPECT_EQ(klm->at("flight").get<std::string>().substr(0, 7), "KLM1023");
  const Json* positioned = findAircraft(plain, "40621D");
  ASSERT_TRUE(positioned);
  EXPECT_EQ(positioned->at("altitude"), 38000);
  EXPECT_NEAR(positioned->at("latitude").get<double>(), 52.26578, 0.0001);
  EXPECT_NEAR(positioned->at("longitude").get<double>(), 3.93891, 0.0001);

  app->send({4, 0, 0});
  auto zipped = app->gzipAnswer();
  ASSERT_TRUE(zipped);
  Json fromGzip = Json::parse(*zipped);
  EXPECT_EQ(fromGzip.size(), 2u);
  EXPECT_TRUE(findAircraft(fromGzip, "4840D6") && findAircraft(fromGzip, "40621D"));

  planemux.signal(SIGTERM);
  // An exit status of 0 shows that the program handled the signal and ended by itself.
  ASSERT_EQ(planemux.wait(), 0) << planemux.output();
  std::string output = planemux.output();
  EXPECT_NE(output.find("Bonjour request -1\n"), std::string::npos);
  // The search for the gzip line starts at this request, so a line written earlier would not
  // count.
  std::size_t gzipRequest = output.find("Bonjour request 4\n");
  ASSERT_NE(gzipRequest, std::string::npos) << output;
  EXPECT_NE(output.find("Sending ZIP srclength ", gzipRequest), std::string::npos) << output;
  // Searched as one block, which fixes the order of stopping: the accept thread ends, then the app
  // is disconnected, then the output reports its stop.
  EXPECT_NE(
      output.find("[STOP] Thread for bonjour has been finished\nBonjour app disconnected\napp service stopped: OK\n"),
      std::string::npos)
      << output;
}

}  // namespace
}  // namespace planemux
