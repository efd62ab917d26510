// The built binary under a flood of distinct valid addresses on its AVR input, as a crowded sky or
// a hostile feed gives: the table grows to tens of thousands of aircraft and a termination request
// still ends the program promptly, with every decoder thread off the table lock; past its bound
// the table takes no more, and counts what it turned away.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "controllers/AirplaneController.h"
#include "helpers/FeedFrames.h"
#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/Sanitizers.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"
#include "support/Json.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

constexpr std::uint32_t FLOOD = 60'000;
constexpr std::uint32_t FIRST = 0x300000;

TEST(CreationFloodEndToEndTest, ATerminationRequestEndsTheProgramWithinASecondOfAFloodOfNewAircraft) {
  TempDirectory dir;
  std::uint16_t port = testing::freePort();
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": []}})",
                                  port));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
      << planemux.output();
  auto feed = BonjourApp::connect("127.0.0.1", port, 20s);
  ASSERT_TRUE(feed);

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    try {
      for (std::uint32_t icao = FIRST; icao < FIRST + FLOOD && !stop; ++icao) {
        feed->send(testing::avrLine(testing::identificationFrame(icao, "FLOOD")));
      }
    } catch (const std::exception&) {  // the program went away mid-flood
    }
  });
  const bool grown = planemux.waitForOutput("(total 50000)", 120s);
  const auto asked = std::chrono::steady_clock::now();
  planemux.signal(SIGTERM);
  auto status = planemux.wait(20s);
  const auto took = std::chrono::steady_clock::now() - asked;
  if (!status) {
    planemux.signal(SIGKILL);
    planemux.wait();
  }
  stop = true;
  sender.join();
  feed.reset();

  ASSERT_TRUE(grown) << planemux.output().substr(0, 2000);
  EXPECT_EQ(status, 0);
  // The sanitizers slow every step several times over; the release build holds the second.
  const auto limit = testing::THREAD_SANITIZER || testing::ADDRESS_SANITIZER ? 5s : 1s;
  EXPECT_LT(took, limit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// Every address past the bound is turned away: the table, the app's list and the statistics
// show the bound, and the addresses turned away are counted.
TEST(CreationFloodEndToEndTest, AddressesBeyondTheTableBoundAreRefusedAndCounted) {
  constexpr std::uint32_t BOUND = AirplaneController::MAX_AIRCRAFT;
  constexpr std::uint32_t BEYOND = 500;
  TempDirectory dir;
  std::uint16_t avrPort = testing::freePort(), appPort = testing::freePort();
  // The app service on loopback only, where no DNS-SD advertisement goes out.
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "bonjour", "name": "app service", "host": "127.0.0.1", "port": {}}}]}})",
                                  avrPort, appPort));
  RunningProgram planemux({PLANEMUX_BINARY, "-Dstatfile.name=stats.txt", "c.json"}, dir.path().string(),
                          RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput("app service started: OK\n")) << planemux.output();

  std::string flood;
  for (std::uint32_t icao = FIRST; icao < FIRST + BOUND + BEYOND; ++icao) {
    flood += testing::avrLine(testing::identificationFrame(icao, "FLOOD"));
  }
  {
    auto feed = BonjourApp::connect("127.0.0.1", avrPort);
    ASSERT_TRUE(feed);
    feed->send(flood);
  }
  // Every line sent has been decoded once the input sees the connection end.
  ASSERT_TRUE(planemux.waitForOutput("AVR app disconnected\n", 180s)) << planemux.output().substr(0, 2000);
  const std::string output = planemux.output();
  EXPECT_NE(output.find(fmt::format("(total {})\n", BOUND)), std::string::npos);
  EXPECT_EQ(output.find(fmt::format("(total {})\n", BOUND + 1)), std::string::npos);

  auto app = BonjourApp::connect("127.0.0.1", appPort);
  ASSERT_TRUE(app);
  app->send({0xFF, 0, 0});
  auto answer = app->plainAnswer(60s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(Json::parse(*answer).size(), BOUND);

  planemux.signal(SIGTERM);
  ASSERT_EQ(planemux.wait(60s), 0) << planemux.output().substr(output.size());
  const std::string stats = dir.read("stats.txt");
  EXPECT_NE(stats.find(fmt::format("\r\nTotal_Flights: {}\r\n", BOUND)), std::string::npos) << stats;
  EXPECT_NE(stats.find(fmt::format("\r\nRefused_Flights: {}\r\n", BEYOND)), std::string::npos) << stats;
}

}  // namespace
}  // namespace planemux
