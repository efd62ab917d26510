// The built binary with an avr input, a KML service and a geo trigger: a CPR position pair in, the
// placemark served and the command run.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"
#include "platform/HttpClient.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

// Returns the body alone, so a failed request shows up as a missing text in the checks.
std::string fetch(std::uint16_t port, const std::string& target) {
  HttpRequest request;
  request.url = fmt::format("http://127.0.0.1:{}{}", port, target);
  return CurlHttpClient().perform(request).body;
}

TEST(KmlGeoEventEndToEndTest, ACprPositionIsServedAsAPlacemarkAndTriggersTheCommand) {
  TempDirectory dir;
  std::uint16_t avrPort = testing::freePort();
  std::uint16_t kmlPort = testing::freePort();
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "kml", "name": "map", "host": "", "port": {}}},
             {{"type": "geoevent", "name": "Schiphol west", "latitude": "52.26", "longitude": "3.94", "radius": "1",
               "min_altitude": "30000", "max_altitude": "40000",
               "command": "/bin/sh -c echo {{icao24}} {{altitude}} {{latitude}} > trigger.txt"}}]}})",
                                  avrPort, kmlPort));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(
      planemux.waitForOutput("map started: OK\n[START] Starting output Schiphol west...\n"
                             "Schiphol west started: OK\n"))
      << planemux.output();

  // An even/odd airborne position pair: 40621D at 38000 ft, 52.26578 N 3.93891 E.
  auto feeder = BonjourApp::connect("127.0.0.1", avrPort);
  ASSERT_TRUE(feeder);
  feeder->send("*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n");
  ASSERT_TRUE(planemux.waitForOutput("Ran command /bin/sh -c echo 40621D 38000 52.265")) << planemux.output();
  EXPECT_TRUE(dir.read("trigger.txt").starts_with("40621D 38000 52.265")) << dir.read("trigger.txt");

  std::string realtime = fetch(kmlPort, "/realtime");
  EXPECT_NE(realtime.find("<Placemark targetId=\"4219421\"><name>40621D   FL380</name>"), std::string::npos)
      << realtime;
  EXPECT_NE(realtime.find(fmt::format("<href>http://127.0.0.1:{}/img/d-36.png</href>", kmlPort)), std::string::npos);
  EXPECT_NE(fetch(kmlPort, "/kml").find(fmt::format("<href>http://127.0.0.1:{}/realtime</href>", kmlPort)),
            std::string::npos);

  planemux.signal(SIGTERM);
  ASSERT_EQ(planemux.wait(), 0) << planemux.output();
  EXPECT_TRUE(
      planemux.output().ends_with("Stopping output map...\nmap stopped: OK\n"
                                  "Stopping output Schiphol west...\n"
                                  "[STOP] Thread for GeoEventOutput has been finished\n"
                                  "Schiphol west stopped: OK\nDONE!\n"))
      << planemux.output();
}

}  // namespace
}  // namespace planemux
