/*
 * Checks how AVR hex text becomes bytes and how the AVR TCP input treats the apps that connect to
 * it. The conversion is called directly; the rest runs a real input on a loopback port, with the
 * test playing the app. The input works on threads of its own, so the tests wait for the lines it
 * prints before they act or count. The input is a local of each test, so it is destroyed before
 * the fixture's console and table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "inputs/AVRClientThread.h"
#include "inputs/AVRTcpInput.h"
#include "platform/NetworkInterfaces.h"
#include "platform/TcpConnection.h"
#include "platform/TcpListener.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;

struct HexCase {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> bytes;
  bool malformed;
};

class HexTest : public ::testing::TestWithParam<HexCase> {};

// A sign or a leading space must throw as well, though common library parsers accept both: "+1"
// and " 1" have an even length and would read as 1.
TEST_P(HexTest, TwoDigitsPerByte) {
  if (GetParam().malformed) {
    EXPECT_THROW(AVRClientThread::hexStringToByteArray(GetParam().text), std::exception);
  } else {
    EXPECT_EQ(AVRClientThread::hexStringToByteArray(GetParam().text), GetParam().bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, HexTest,
                         ::testing::Values(HexCase{"UpperCase", "8D4840D6", {0x8D, 0x48, 0x40, 0xD6}, false},
                                           HexCase{"MixedCase", "8d10fF", {0x8D, 0x10, 0xFF}, false},
                                           HexCase{"Empty", "", {}, false}, HexCase{"OddLength", "8D4", {}, true},
                                           HexCase{"NotAHexDigit", "8G", {}, true}, HexCase{"Sign", "+1", {}, true},
                                           HexCase{"Space", " 1", {}, true}),
                         testing::CaseName());

class AVRInputTest : public ::testing::Test {
 protected:
  // Drops what the members printed while they were built, so a test sees only the lines that
  // follow.
  AVRInputTest() { console.clear(); }

  // Start() is expected to return true even without a port or with one already taken, so its
  // result says nothing about listening.
  std::unique_ptr<AVRTcpInput> start(std::optional<std::string> host, std::optional<std::int64_t> listenPort) {
    auto input = std::make_unique<AVRTcpInput>(table);
    input->host = std::move(host);
    input->port = listenPort;
    EXPECT_TRUE(input->Start());
    return input;
  }
  // An app on 127.0.0.1, once the accept thread listens.
  std::unique_ptr<TcpConnection> connectApp() {
    // The port may not be open yet when Start() returns, so a failed connect is retried on a fresh
    // connection every 10 ms. The 301st failure, after about 3 s, is passed on to the test.
    for (int attempt = 0;; ++attempt) {
      auto app = std::make_unique<TcpConnection>();
      try {
        app->connect("127.0.0.1", port);
        return app;
      } catch (const std::exception&) {
        if (attempt == 300) throw;
        std::this_thread::sleep_for(10ms);
      }
    }
  }
  // Counts whole lines in a snapshot, as other threads may print meanwhile.
  std::size_t count(const std::string& line) const {
    auto lines = console.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // True when the app's connection was closed by the input within the time-out.
  static bool closedByInput(TcpConnection& app) {
    // A closed connection counts as readable too, and its read gives 0. A byte that arrives
    // instead gives 1, so data is not mistaken for a close.
    if (!app.waitReadable(3s)) return false;
    char byte;
    return app.read(&byte, 1) == 0;
  }

  ConsoleCapture console;  // before the input, to see its decoder's notice
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  std::uint16_t port = testing::freePort();
};

TEST_F(AVRInputTest, NumericHostShowsTheAddressWithoutAName) {
  auto input = start("127.0.0.1", port);
  EXPECT_TRUE(console.waitForLine("AVRTcpInput registered for /127.0.0.1 port " + std::to_string(port)));
  auto app = connectApp();
  EXPECT_TRUE(console.waitForLine("AVR app connected"));
  // The counts follow without a wait, so Stop() must not return before both closing lines are
  // printed.
  input->Stop();
  EXPECT_EQ(count("AVR app disconnected"), 1u);
  EXPECT_EQ(count("[STOP] Thread for avr has been finished"), 1u);
}

TEST_F(AVRInputTest, NoHostShowsTheLocalHostAndListensEverywhere) {
  auto input = start(std::nullopt, port);
  EXPECT_TRUE(
      console.waitForLine("AVRTcpInput registered for " + localHostAddress().text() + " port " + std::to_string(port)));
  auto app = connectApp();
  EXPECT_TRUE(console.waitForLine("AVR app connected"));
}

TEST_F(AVRInputTest, UnresolvableHostListensEverywhere) {
  // The .invalid domain is reserved and never resolves. The line printed then names just the port.
  auto input = start("nowhere.invalid", port);
  EXPECT_TRUE(console.waitForLine("AVRTcpInput partially registered for port " + std::to_string(port)));
  auto app = connectApp();
  EXPECT_TRUE(console.waitForLine("AVR app connected"));
}

TEST_F(AVRInputTest, NoPortStartsNothing) {
  auto input = start("127.0.0.1", std::nullopt);
  // Time for a stray thread to print something. The whole output is compared, so a finish line
  // after Stop() would fail the test too.
  std::this_thread::sleep_for(100ms);
  input->Stop();
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"[AVRText] Logger disabled, try -Dlogfile.name=planemux.log to activate"});
}

TEST_F(AVRInputTest, PortInUseEndsTheAcceptThread) {
  // Holds the port before the input starts, so listening on it must fail.
  TcpListener taken("127.0.0.1", port, 5);
  auto input = start("127.0.0.1", port);
  EXPECT_TRUE(console.waitForLine("[STOP] Thread for avr has been finished"));
}

struct MalformedCase {
  const char* name;
  std::string text;
};

class MalformedLineTest : public AVRInputTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedLineTest, ClosesThatConnection) {
  auto input = start("127.0.0.1", port);
  auto app = connectApp();
  ASSERT_TRUE(console.waitForLine("AVR app connected"));
  app->writeAll(GetParam().text);
  EXPECT_TRUE(closedByInput(*app));
  EXPECT_TRUE(console.waitForLine("AVR app disconnected"));
}

// The first line has 27 digits; the second has 28 characters, two of them not digits. The last
// case sends a good frame first, so a connection that has already delivered one must be closed
// too.
INSTANTIATE_TEST_SUITE_P(Lines, MalformedLineTest,
                         ::testing::Values(MalformedCase{"OddDigitCount", "*8D4840D6202CC371C32CE057609;\n"},
                                           MalformedCase{"NotHexDigits", "*8D4840D6202CC371C32CE05760ZZ;\r\n"},
                                           MalformedCase{"SpaceInTheSecondFrame",
                                                         "*8D4840D6202CC371C32CE0576098;\n"
                                                         "*8D48 0D6202CC371C32CE0576098;\n"}),
                         testing::CaseName());

TEST_F(AVRInputTest, OtherLinesAreIgnoredAndTheConnectionStays) {
  auto input = start("127.0.0.1", port);
  auto app = connectApp();
  ASSERT_TRUE(console.waitForLine("AVR app connected"));
  // Incomplete is not malformed: an empty frame, one of 8 digits, one without its star and one
  // without its semicolon must all be passed over, as must a line of 10000 characters.
  app->writeAll("*;\n*8D4840D6;\r\n\n\rhello\n@8D4840D6202CC371C32CE0576098;\n*8D4840D6202CC371C32CE0576098\n" +
                std::string(10000, 'x') + "\n");
  // Readable would mean either data or a close, so silence for 300 ms rules out both.
  EXPECT_FALSE(app->waitReadable(300ms));
  EXPECT_EQ(count("AVR app disconnected"), 0u);
}

TEST_F(AVRInputTest, StopShutsEveryConnectionDown) {
  auto input = start("127.0.0.1", port);
  auto first = connectApp();
  auto second = connectApp();
  ASSERT_TRUE(console.waitForLine("AVR app connected"));
  // A connect can succeed before the input accepts it, so the first line may be there without the
  // second. Stop() waits for both, for up to about 3 s.
  for (int k = 0; k < 300 && count("AVR app connected") < 2; ++k) std::this_thread::sleep_for(10ms);
  auto stopStarted = std::chrono::steady_clock::now();
  input->Stop();
  // Neither app sends or leaves, so Stop() has to end both connections itself.
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, 3s);
  EXPECT_EQ(count("AVR app disconnected"), 2u);
  EXPECT_TRUE(closedByInput(*first));
  EXPECT_TRUE(closedByInput(*second));
}

TEST_F(AVRInputTest, AppThatLeavesIsDisconnected) {
  auto input = start("127.0.0.1", port);
  auto app = connectApp();
  ASSERT_TRUE(console.waitForLine("AVR app connected"));
  app->close();
  EXPECT_TRUE(console.waitForLine("AVR app disconnected"));
}

}  // namespace
}  // namespace planemux
