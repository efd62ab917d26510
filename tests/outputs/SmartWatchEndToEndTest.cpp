// The built binary with a smart-watch endpoint whose METAR server holds a fetch: shutdown ends the
// fetch at once. The METAR server listens on the FTP port, so the run has a namespace of its own.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "helpers/CaseName.h"
#include "helpers/FtpPeer.h"
#include "helpers/NetworkNamespace.h"
#include "helpers/NetworkNamespaces.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "platform/HttpClient.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::FtpPeer;
using testing::FtpPeerOptions;
using testing::NetworkNamespace;
using testing::RunningProgram;
using testing::TempDirectory;

// A fixed port cannot clash with one on the host, because the program listens inside the test's
// own network namespace.
constexpr int WATCH_PORT = 8090;

struct HoldingServerCase {
  const char* name;
  FtpPeerOptions options;
  const char* heldAt;  // the command the server has received when it holds the fetch; "": none
};

class SmartWatchShutdownTest : public ::testing::TestWithParam<HoldingServerCase> {};

TEST_P(SmartWatchShutdownTest, ATerminationRequestEndsAMetarFetchInProgressAtOnce) {
  NetworkNamespace ns;
  if (!ns.available()) GTEST_SKIP() << "cannot create a network namespace (needs CAP_SYS_ADMIN and iproute2)";
  TempDirectory ftpRoot;
  std::filesystem::create_directories(ftpRoot.path() / "data/observations/metar/stations");
  // These 64 bytes, sent one every half second, take about 32 s, so the trickled transfer is still
  // far from its end when the signal arrives.
  ftpRoot.write("data/observations/metar/stations/KJFK.TXT",
                "2026/12/21 21:51\nKJFK 212151Z 31012KT 10SM FEW250 M02/M14 A3034\n");
  // A copy of the case's options, completed here because the namespace exists only while the test
  // runs.
  FtpPeerOptions options = GetParam().options;
  options.port = 21;
  options.ns = &ns;
  FtpPeer metarServer(ftpRoot.path().string(), options);

  TempDirectory dir;
  dir.write("c.json", R"({"input": [], "output": [{"type": "smartwatch", "name": "watch", "port": )" +
                          std::to_string(WATCH_PORT) + R"(, "metar_server": "127.0.0.1"}]})");
  RunningProgram planemux(ns.wrap({PLANEMUX_BINARY, "c.json"}), dir.path().string(), RunningProgram::Input::Pipe);
  ASSERT_TRUE(planemux.waitForOutput("Running in background...\n")) << planemux.output();

  // The request blocks for as long as the fetch is held, so it runs on another thread, and that
  // thread has to enter the namespace itself to reach the program.
  auto watch = std::async(std::launch::async, [&ns] {
    testing::EnterNetworkNamespace inside(ns.name());
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(WATCH_PORT) + "/metar?icao=KJFK";
    // Longer than the test should take, so the client does not hang up first and the fetch is
    // still waiting when shutdown begins.
    request.readTimeoutMs = 60000;
    try {
      CurlHttpClient().perform(request);
    } catch (const HttpError&) {
      // the server may close the connection as it stops
    }
  });
  ASSERT_TRUE(metarServer.waitForConnection());
  // An empty command means the server is silent from the start and never receives one; the
  // connection is then all there is to wait for.
  if (*GetParam().heldAt) {
    ASSERT_TRUE(metarServer.waitForCommand(GetParam().heldAt));
  }
  // Lets the fetch settle into its wait, or receive its first few bytes, before the signal.
  std::this_thread::sleep_for(500ms);

  const auto asked = std::chrono::steady_clock::now();
  planemux.signal(SIGTERM);
  ASSERT_EQ(planemux.wait(), 0) << planemux.output();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << "not the FTP time-outs";
  // Matching the end of the output also shows that nothing was printed after DONE!.
  EXPECT_TRUE(planemux.output().ends_with("Stopping output watch...\nwatch stopped: OK\nDONE!\n")) << planemux.output();
  // Waits for the client thread and passes on any exception other than the HttpError it swallows.
  watch.get();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SmartWatchShutdownTest,
    ::testing::Values(HoldingServerCase{"FileSentOneByteEveryHalfSecond", {.trickleSeconds = 0.5}, "RETR KJFK.TXT"},
                      HoldingServerCase{"SilentGreeting", {.silentGreeting = true}, ""}),
    testing::CaseName());

}  // namespace
}  // namespace planemux
