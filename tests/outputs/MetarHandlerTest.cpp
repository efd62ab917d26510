#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FeedServer.h"
#include "helpers/FreePort.h"
#include "helpers/FtpPeer.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "outputs/MetarHandler.h"
#include "outputs/SmartWatchOutput.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::FtpPeer;
using testing::TempDirectory;

class MetarHandlerTest : public ::testing::Test {
 protected:
  // The station file lies at the path, below the FTP root, where the handler looks for it. Its
  // bare \n line ends make the conversion to \r\n visible.
  MetarHandlerTest() {
    std::filesystem::create_directories(directory.path() / "data/observations/metar/stations");
    directory.write("data/observations/metar/stations/KJFK.TXT",
                    "2026/12/21 21:51\nKJFK 212151Z 31012KT 10SM FEW250 M02/M14 A3034\n");
  }
  // Bypasses any HTTP server, so the target is passed on still percent-encoded.
  HttpServerResponse ask(MetarHandler& handler, const std::string& target) {
    HttpServerRequest request;
    request.target = target;
    return handler.handle(request);
  }

  TempDirectory directory;
  CurlFtpClient ftp{2000, 4000};
};

// The lower-case "kjfk" must be requested as KJFK.TXT. The file's two lines come back with \r\n
// ends, plus one further \r\n that closes the answer.
TEST_F(MetarHandlerTest, RelaysTheStationFileWithNetworkLineEnds) {
  FtpPeer peer(directory.path().string());
  MetarHandler handler(ftp, "127.0.0.1", peer.port());
  const HttpServerResponse answer = ask(handler, "/metar?icao=kjfk");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "2026/12/21 21:51\r\nKJFK 212151Z 31012KT 10SM FEW250 M02/M14 A3034\r\n\r\n");
  ASSERT_EQ(answer.headers.size(), 1u);
  EXPECT_EQ(answer.headers[0], (std::pair<std::string, std::string>{"Content-Type", "text/plain"}));
  const auto commands = peer.commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "USER anonymous"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "TYPE A"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR KJFK.TXT"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "QUIT"), commands.end());
}

// An empty code is not rejected early: it goes to the server as "RETR .TXT" and gets the same
// answer as an unknown station.
TEST_F(MetarHandlerTest, AMissingStationOrAnEmptyCodeIsNotFound) {
  FtpPeer peer(directory.path().string());
  MetarHandler handler(ftp, "127.0.0.1", peer.port());
  EXPECT_EQ(ask(handler, "/metar?icao=EGLL").body, "METAR not found\r\n");
  EXPECT_EQ(ask(handler, "/metar?icao=").body, "METAR not found\r\n");
  const auto commands = peer.commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR .TXT"), commands.end());
}

TEST_F(MetarHandlerTest, ARefusedLoginIs401) {
  FtpPeer peer(directory.path().string(), {.refuseAnonymous = true});
  MetarHandler handler(ftp, "127.0.0.1", peer.port());
  const HttpServerResponse answer = ask(handler, "/metar?icao=KJFK");
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(answer.body, "Failed to connect\r\n");
}

struct RefusedCodeCase {
  const char* name;
  const char* target;
  const char* body;
};

class MetarHandlerRefusedCodeTest : public MetarHandlerTest, public ::testing::WithParamInterface<RefusedCodeCase> {};

// The handler is given a live port, so any attempt to connect would succeed and be counted. Zero
// connections therefore means the code was turned down beforehand.
TEST_P(MetarHandlerRefusedCodeTest, OpensNoConnection) {
  testing::FeedServer listener;  // counts every connection made to it
  MetarHandler handler(ftp, "127.0.0.1", listener.port());
  const HttpServerResponse answer = ask(handler, GetParam().target);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, GetParam().body);
  EXPECT_EQ(listener.connections(), 0);
}

// A missing icao or a malformed query gives "Not found", even when a valid icao=KJFK precedes the
// stray "&=". A code with an unacceptable character gives "METAR not found". Checks apply to the
// decoded value: %0D%0A becomes a line end, which in FTP would end the command and leave QUIT as
// another.
INSTANTIATE_TEST_SUITE_P(Codes, MetarHandlerRefusedCodeTest,
                         ::testing::Values(RefusedCodeCase{"NoQuery", "/metar", "Not found\r\n"},
                                           RefusedCodeCase{"NoIcao", "/metar?code=KJFK", "Not found\r\n"},
                                           RefusedCodeCase{"Malformed", "/metar?icao=KJFK&=", "Not found\r\n"},
                                           RefusedCodeCase{"Space", "/metar?icao=KJ%20FK", "METAR not found\r\n"},
                                           RefusedCodeCase{"Slash", "/metar?icao=../KJFK", "METAR not found\r\n"},
                                           RefusedCodeCase{"Dot", "/metar?icao=KJFK.TXT", "METAR not found\r\n"},
                                           RefusedCodeCase{"CarriageReturn", "/metar?icao=KJFK%0D%0AQUIT",
                                                           "METAR not found\r\n"},
                                           RefusedCodeCase{"NonAscii", "/metar?icao=K%C3%BC", "METAR not found\r\n"}),
                         testing::CaseName());

TEST_F(MetarHandlerTest, ASilentServerEndsInAnErrorAfterTheTimeOut) {
  testing::ConsoleCapture console;
  testing::FeedServer silent;  // accepts and never says a word
  MetarHandler handler(ftp, "127.0.0.1", silent.port());
  const auto started = std::chrono::steady_clock::now();
  const HttpServerResponse answer = ask(handler, "/metar?icao=KJFK");
  // A loose upper bound: it proves that the wait ends, not how long the timeout is.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(answer.status, 200);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(answer.body.rfind("Error", 0), 0u) << answer.body;
  // The character right after "Error" must not be a space.
  EXPECT_NE(answer.body.substr(0, 6), "Error ");
  EXPECT_EQ(answer.body.substr(answer.body.size() - 2), "\r\n");
}

TEST_F(MetarHandlerTest, AnUnreachableServerIsAnError) {
  // Nothing listens on this port, so the connection itself fails, unlike the silent server, which
  // accepts it.
  MetarHandler handler(ftp, "127.0.0.1", testing::freePort());
  const HttpServerResponse answer = ask(handler, "/metar?icao=KJFK");
  EXPECT_EQ(answer.body.rfind("Error", 0), 0u) << answer.body;
}

struct HoldingServerCase {
  const char* name;
  bool silentGreeting;
  double trickleSeconds;
};

class MetarHoldingServerTest : public MetarHandlerTest, public ::testing::WithParamInterface<HoldingServerCase> {};

// The one dispatcher serves a list request only after the METAR fetch; the fetch ends in an
// error within the client's whole limit, whatever the server does.
TEST_P(MetarHoldingServerTest, AListRequestWaitsForTheMetarFetchAndIsThenServed) {
  testing::ConsoleCapture console;
  FtpPeer server(directory.path().string(),
                 {.silentGreeting = GetParam().silentGreeting, .trickleSeconds = GetParam().trickleSeconds});
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  SmartWatchOutput output(table, clock, ftp);
  output.params[std::string(SmartWatchOutput::METAR_SERVER.key)] = "127.0.0.1";
  output.setMetarPort(server.port());
  output.port = testing::freePort();
  ASSERT_TRUE(output.Start());
  auto fetch = [&output](const std::string& target) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(*output.port) + target;
    request.readTimeoutMs = 20000;
    return CurlHttpClient().perform(request).body;
  };
  const auto started = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  auto metar = std::async(std::launch::async, fetch, "/metar?icao=KJFK");
  ASSERT_TRUE(server.waitForConnection());
  auto list = std::async(std::launch::async, fetch, "/a");
  EXPECT_EQ(list.wait_for(500ms), std::future_status::timeout) << "one request at a time";
  EXPECT_EQ(metar.get().rfind("Error", 0), 0u);
  EXPECT_EQ(list.get(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the whole limit is 4 s";
  ::testing::internal::GetCapturedStderr();
  output.Stop();
}

INSTANTIATE_TEST_SUITE_P(Servers, MetarHoldingServerTest,
                         ::testing::Values(HoldingServerCase{"SilentGreeting", true, 0},
                                           HoldingServerCase{"FileTrickledByteByByte", false, 0.2}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux
