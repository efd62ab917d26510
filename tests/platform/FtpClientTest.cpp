/*
 * Retrieves a small text file with CurlFtpClient from an FtpPeer that serves a temporary
 * directory. The plain test checks the text and the log-out. The parameterised ones make the
 * server stall at different points and measure how soon the time limit or the cancel flag ends the
 * retrieval. Upper bounds on the time show that it ends, lower bounds that the server really held
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "helpers/CaseName.h"
#include "helpers/FtpPeer.h"
#include "helpers/TempDirectory.h"
#include "platform/FtpClient.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::FtpPeer;
using testing::FtpPeerOptions;
using testing::TempDirectory;

constexpr const char* STATION_PATH = "/data/observations/metar/stations/KJFK.TXT";
constexpr const char* STATION_TEXT = "2026/12/21 21:51\nKJFK 212151Z 31012KT 10SM FEW250 M02/M14 A3034\n";

class FtpClientTest : public ::testing::Test {
 protected:
  FtpClientTest() {
    std::filesystem::create_directories(directory.path() / "data/observations/metar/stations");
    // The same path as STATION_PATH without its leading slash, because it is written relative to
    // the directory that the peer serves as its root.
    directory.write("data/observations/metar/stations/KJFK.TXT", STATION_TEXT);
  }
  TempDirectory directory;
};

TEST_F(FtpClientTest, RetrievesAFileFromTheRootAndLogsOut) {
  FtpPeer peer(directory.path().string());
  // The null pointer stands for a retrieval without a cancel flag.
  const FtpRetrieval retrieval = CurlFtpClient().retrieveText("127.0.0.1", peer.port(), STATION_PATH, nullptr);
  EXPECT_EQ(retrieval.outcome, FtpRetrieval::Outcome::RETRIEVED);
  EXPECT_EQ(retrieval.text, STATION_TEXT);
  const auto commands = peer.commands();
  // back() on an empty vector is undefined, so the test must stop here if no command was seen.
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "QUIT");
}

// Servers that hold a retrieval: each keeps some step alive or silent for longer than the test.
struct HoldingServerCase {
  const char* name;
  FtpPeerOptions options;
};

// Each entry sets one option and leaves the others at their defaults. At 0.2 s a byte the 64 bytes
// of STATION_TEXT would need about 12.8 s, far more than the 1.5 s limit of the first test below.
const HoldingServerCase HOLDING_SERVERS[] = {
    {"SilentGreeting", {.silentGreeting = true}},
    {"FileTrickledByteByByte", {.trickleSeconds = 0.2}},
    {"NoReplyAfterTheFile", {.noTransferReply = true}},
    {"QuitNeverAnswered", {.ignoreQuit = true}},
};

// FtpClientTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FtpHoldingServerTest : public FtpClientTest, public ::testing::WithParamInterface<HoldingServerCase> {};

TEST_P(FtpHoldingServerTest, TheWholeRetrievalEndsWithinItsLimit) {
  FtpPeer peer(directory.path().string(), GetParam().options);
  // Steps may wait far longer than the whole retrieval may take.
  CurlFtpClient client(30000, 1500);
  const auto started = std::chrono::steady_clock::now();
  try {
    client.retrieveText("127.0.0.1", peer.port(), STATION_PATH, nullptr);
  } catch (const FtpError&) {
    // what ended it is each case's own; the time it took is the point
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1s) << "the server held the retrieval until the limit";
  EXPECT_LT(took, 5s);
}

TEST_P(FtpHoldingServerTest, CancellingEndsTheRetrievalAtOnce) {
  FtpPeer peer(directory.path().string(), GetParam().options);
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelled;
  std::thread canceller([&] {
    std::this_thread::sleep_for(500ms);
    // The time is taken before the flag is set, so the retrieval cannot react before the moment
    // recorded here.
    cancelled = std::chrono::steady_clock::now();
    cancel = true;
  });
  try {
    CurlFtpClient().retrieveText("127.0.0.1", peer.port(), STATION_PATH, &cancel);
  } catch (const FtpError&) {
  }
  const auto ended = std::chrono::steady_clock::now();
  // cancelled is an ordinary variable written by the other thread, so it may be read only after
  // this join.
  canceller.join();
  EXPECT_GT(ended, cancelled) << "the server held the retrieval until the cancel";
  EXPECT_LT(ended - cancelled, 1500ms) << "not the 10 s step time-outs nor the 20 s whole limit";
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpHoldingServerTest, ::testing::ValuesIn(HOLDING_SERVERS), testing::CaseName());

TEST_F(FtpClientTest, ACancelledRetrievalSaysSo) {
  FtpPeer peer(directory.path().string(), {.trickleSeconds = 0.2});
  // The flag is set before the retrieval starts, so the outcome does not depend on timing. Being
  // const, it can only be read by the client.
  const std::atomic<bool> cancel{true};
  try {
    CurlFtpClient().retrieveText("127.0.0.1", peer.port(), STATION_PATH, &cancel);
    FAIL() << "no error";
  } catch (const FtpError& error) {
    EXPECT_STREQ(error.what(), "Transfer cancelled");
  }
}

}  // namespace
}  // namespace planemux
