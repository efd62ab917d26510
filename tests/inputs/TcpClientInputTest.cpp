/*
 * Runs the TCP inputs against a local FeedServer and checks, by console lines and connection
 * counts, when they reconnect, wait or stop. Start() sets a reader going, while the test moves a
 * ManualClock that decides when the reader's timeouts are due. Two kinds of time are therefore in
 * play: advance() moves the manual one, and real sleeps give the reader a chance to react. A test
 * first waits for a connection or a message and only then moves the clock, so that the reader's
 * timer starts from a known moment. The last test replaces the decoder with a counter to see how
 * reads are grouped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FeedServer.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "inputs/SBSTcpInput.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::FeedServer;
using testing::ManualClock;

// Any kind other than the first two gives an SBS3TcpInput, so a misspelt name does not fail here.
std::unique_ptr<TcpClientInput> makeInput(const std::string& kind, IAirplaneController& table, const Clock& clock) {
  if (kind == "beast_tcp") return std::make_unique<BeastTcpInput>(table, 131072, clock);
  if (kind == "sbs_tcp") return std::make_unique<SBSTcpInput>(table, 131072, clock);
  return std::make_unique<SBS3TcpInput>(table, 131072, clock);
}

class ClientInputTest : public ::testing::Test {
 protected:
  std::unique_ptr<TcpClientInput> start(const std::string& kind, std::optional<std::int64_t> port,
                                        std::string host = "127.0.0.1") {
    auto input = makeInput(kind, table, clock);
    // Host and port are set before Start(), because the reader may use them for its first attempt
    // right away.
    input->host = host;
    input->port = port;
    input->Start();
    return input;
  }
  // Moves the clock and gives the reader a few passes to look at it.
  void advance(std::int64_t ms) {
    clock.advance(ms);
    // A real sleep, since the manual clock does not wake the reader. Without it a count taken
    // right after advance() could miss the reader's reaction.
    std::this_thread::sleep_for(100ms);
  }
  // Counts whole lines that are equal to the given one, not lines that merely contain it.
  std::size_t count(const std::string& line) const {
    auto lines = console.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  ConsoleCapture console;
  // Declared before stats and table, which are constructed with it; members are initialized in
  // order of declaration.
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
};

const std::string SILENCE = "No data for 60 seconds, reconnecting...";

struct SilenceCase {
  std::string kind;
  bool serverClosesAfterData;
};

class SilenceTest : public ClientInputTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, SixtySecondsWithoutDataBringANewConnection) {
  FeedServer server;
  auto input = start(GetParam().kind, server.port());
  ASSERT_TRUE(server.waitForConnections(1));
  if (GetParam().serverClosesAfterData) {
    // The data comes 30 s after the connection, so the silence has to be counted from the data.
    // Counted from the connection, the next 60 s would make 90 and bring the message too early.
    advance(30000);
    server.write(std::string("\x01\x02\x03"));
    // The reader must take the bytes while the clock still stands at 30 s, and before the server
    // closes.
    std::this_thread::sleep_for(100ms);
    server.close();
  }
  advance(60000);  // not more than 60 s since the last data
  EXPECT_EQ(count(SILENCE), 0u);
  // The limit is exclusive: 60000 ms of silence are still accepted, 60001 are not.
  advance(1);
  ASSERT_TRUE(console.waitForLine("Connected"));
  EXPECT_TRUE(server.waitForConnections(2));
  EXPECT_EQ(count(SILENCE), 1u);
  // Measured on the real clock, as the manual one stands still during Stop().
  auto stopStarted = std::chrono::steady_clock::now();
  input->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, 2s);
  EXPECT_EQ(count("[STOP] Thread for " + GetParam().kind + " has been finished"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SilenceTest,
                         ::testing::Values(SilenceCase{"beast_tcp", false}, SilenceCase{"sbs_tcp", false},
                                           SilenceCase{"sbs3_tcp", false}, SilenceCase{"beast_tcp", true},
                                           SilenceCase{"sbs_tcp", true}, SilenceCase{"sbs3_tcp", true}),
                         [](const auto& testCase) {
                           // Each kind occurs twice, so the suffix keeps the test names unique,
                           // for example sbs_tcp_ServerCloses.
                           return testCase.param.kind +
                                  (testCase.param.serverClosesAfterData ? "_ServerCloses" : "_ServerSilent");
                         });

TEST_F(ClientInputTest, BeastWithTheServerDownRetriesEveryFifteenSeconds) {
  // Nothing listens on this port yet, so attempts are refused until the FeedServer below takes it.
  std::uint16_t port = testing::freePort();
  auto input = start("beast_tcp", port);
  const std::string refused = "Can't connect: Connection refused, reconnecting in 15 seconds...";
  ASSERT_TRUE(console.waitForLine(refused));
  // Unlike the silence limit, this pause ends exactly on its value: no retry at 14999 ms, one at
  // 15000.
  advance(14999);
  EXPECT_EQ(count(refused), 1u);
  advance(1);
  EXPECT_EQ(count(refused), 2u);
  // Each failure resets the silence timer, so the 60 s message never comes while attempts fail.
  for (int k = 0; k < 4; ++k) advance(15000);
  EXPECT_EQ(count(SILENCE), 0u);
  FeedServer server(port);
  advance(15000);
  EXPECT_TRUE(server.waitForConnections(1));
}

TEST_F(ClientInputTest, StopDuringTheFifteenSecondPauseIsPrompt) {
  auto input = start("beast_tcp", testing::freePort());
  ASSERT_TRUE(console.waitForLine("Can't connect: Connection refused, reconnecting in 15 seconds..."));
  auto stopStarted = std::chrono::steady_clock::now();
  // The clock no longer moves, so the 15 seconds cannot run out. Stop() returns in time only if
  // the reader notices it during the pause.
  input->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, 2s);
  EXPECT_EQ(count("[STOP] Thread for beast_tcp has been finished"), 1u);
}

struct ServerDownCase {
  std::string kind;
  std::string firstLine;  // empty: none (only the error on standard error)
};

class ServerDownAtStartTest : public ClientInputTest, public ::testing::WithParamInterface<ServerDownCase> {};

// The first failure must not end sbs_tcp's reader: both BaseStation kinds try again after 60 s of
// silence, and again, until the server is there.
TEST_P(ServerDownAtStartTest, TriesAgainAfterEverySixtySecondsOfSilence) {
  std::uint16_t port = testing::freePort();
  auto input = start(GetParam().kind, port);
  if (GetParam().firstLine.empty()) {
    // With no console line to wait for, a fixed real delay lets the first attempt fail before the
    // clock moves.
    std::this_thread::sleep_for(300ms);  // the failure goes to standard error only
  } else {
    ASSERT_TRUE(console.waitForLine(GetParam().firstLine));
  }
  const std::string refused = "Can't connect: Connection refused, reconnecting in 60 seconds...";
  advance(60001);
  ASSERT_TRUE(console.waitForLine(refused));
  EXPECT_EQ(count(SILENCE), 1u);
  FeedServer server(port);
  advance(60001);
  ASSERT_TRUE(console.waitForLine("Connected"));
  EXPECT_TRUE(server.waitForConnections(1));
  // Still one refusal: the second retry came only after another full silence, when the server was
  // already listening.
  EXPECT_EQ(count(refused), 1u);
  EXPECT_EQ(count("[STOP] Thread for " + GetParam().kind + " has been finished"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerDownAtStartTest,
                         ::testing::Values(ServerDownCase{"sbs_tcp", ""},
                                           ServerDownCase{"sbs3_tcp",
                                                          "SBS3TcpInput can't connect, waiting 60 seconds..."}),
                         [](const auto& testCase) { return testCase.param.kind; });

class ConnectionResetTest : public ClientInputTest, public ::testing::WithParamInterface<std::string> {};

// A reset connection (a restarted server) is replaced: at once by beast_tcp, after 60 s of
// silence by the BaseStation kinds, whose readers go on meanwhile.
TEST_P(ConnectionResetTest, IsReplacedAndTheReaderGoesOn) {
  FeedServer server;
  auto input = start(GetParam(), server.port());
  ASSERT_TRUE(server.waitForConnections(1));
  // Gives the reader a moment to get to its reading before the connection is reset.
  std::this_thread::sleep_for(50ms);
  server.reset();
  if (GetParam() != "beast_tcp") {
    std::this_thread::sleep_for(200ms);
    // The clock has not moved yet, so a second connection here would mean that the reader did not
    // wait for the silence.
    EXPECT_EQ(server.connections(), 1);
    advance(60001);
  }
  ASSERT_TRUE(console.waitForLine("Connected"));
  EXPECT_TRUE(server.waitForConnections(2));
  EXPECT_EQ(count("[STOP] Thread for " + GetParam() + " has been finished"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConnectionResetTest, ::testing::Values("beast_tcp", "sbs_tcp", "sbs3_tcp"),
                         [](const auto& testCase) { return testCase.param; });

struct SettingCase {
  std::string name;
  std::string host;
  // Wider than a port number and optional, so that out-of-range and absent values reach the input
  // unchanged.
  std::optional<std::int64_t> port;
  std::string error;  // empty: whatever the resolver says
};

class BadSettingTest : public ClientInputTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(BadSettingTest, IsAFailedConnectionAttempt) {
  auto input = start("beast_tcp", GetParam().port, GetParam().host);
  const std::string tail = ", reconnecting in 15 seconds...";
  std::string line;
  // Polls for up to 5 s of real time by the start of the line, because the resolver's wording is
  // not known beforehand and a whole line cannot be given.
  for (int k = 0; k < 500 && line.empty(); ++k) {
    for (const std::string& written : console.lines()) {
      if (written.starts_with("Can't connect: ")) line = written;
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(line.empty());
  ASSERT_TRUE(line.ends_with(tail)) << line;
  // The prefix "Can't connect: " has 15 characters, so a missing port leaves "No port given". The
  // tail is asserted first, since the unsigned length could wrap around on a line without it.
  std::string error = line.substr(15, line.size() - 15 - tail.size());
  if (GetParam().error.empty()) {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_EQ(error, GetParam().error);
  }
}

// 65536 is one above the highest port number and -1 just below the range. Names under .invalid are
// reserved and do not resolve.
INSTANTIATE_TEST_SUITE_P(Settings, BadSettingTest,
                         ::testing::Values(SettingCase{"PortAbove", "127.0.0.1", 65536, "Port out of range: 65536"},
                                           SettingCase{"PortBelow", "127.0.0.1", -1, "Port out of range: -1"},
                                           SettingCase{"PortMissing", "127.0.0.1", std::nullopt, "No port given"},
                                           SettingCase{"HostUnresolvable", "nowhere.invalid", 30005, ""}),
                         testing::CaseName());

// A name that cannot be resolved gives the same first message as a refused connection does for
// this kind.
TEST_F(ClientInputTest, BaseStationTextWithAnUnresolvableHostWaitsForTheSilence) {
  auto input = start("sbs3_tcp", 30003, "nowhere.invalid");
  EXPECT_TRUE(console.waitForLine("SBS3TcpInput can't connect, waiting 60 seconds..."));
}

// Takes every byte it is handed and counts the chunks.
class ChunkCounter final : public IStreamProcessor {
 public:
  bool Process(const std::uint8_t*, std::int32_t, std::int32_t, std::string_view,
               const std::optional<std::string>&) override {
    return false;
  }
  std::size_t processStream(const std::uint8_t*, std::size_t length, const std::optional<std::string>&) override {
    // Counted before the bytes, so once the test sees all bytes, the chunk that brought the last
    // of them is included.
    chunks.fetch_add(1);
    bytes.fetch_add(length);
    return length;
  }
  // Atomic because the reader updates the counters while the test polls them.
  std::atomic<int> chunks{0};
  std::atomic<std::size_t> bytes{0};
};

// The shared reader with the BaseStation kinds' read passes, on a counting decoder.
class CountingInput final : public TcpClientInput {
 public:
  CountingInput(std::unique_ptr<ChunkCounter> counter, const Clock& clock)
      : TcpClientInput("beast_tcp", "CountingInput", std::move(counter), 131072, clock, 10ms) {}
  // Stops the reader while this class is still whole, as runReader() is overridden here and must
  // not be running when the base destructor begins.
  ~CountingInput() override { Stop(); }

 private:
  void runReader() override {
    resetSilence();
    openConnection();
    readUntilStopped();
  }
};

// A feed that writes every byte by itself, 1 ms apart, is read in far fewer chunks than writes:
// the reader pauses when nothing has come instead of waking for each write.
TEST_F(ClientInputTest, AFeedWrittenByteByByteIsReadInFewerChunksThanWrites) {
  FeedServer server;
  auto counter = std::make_unique<ChunkCounter>();
  // Taken before the pointer is moved into the input, which then owns the counter. The reference
  // is valid only as long as the input lives.
  ChunkCounter& counted = *counter;
  CountingInput input(std::move(counter), clock);
  input.host = "127.0.0.1";
  input.port = server.port();
  input.Start();
  ASSERT_TRUE(server.waitForConnections(1));
  constexpr std::size_t WRITES = 60;
  server.write(std::string(WRITES, 'x'), 1, 1ms);
  for (int k = 0; k < 500 && counted.bytes.load() < WRITES; ++k) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(counted.bytes.load(), WRITES);
  // With 60 writes the limit is 30 chunks, so on average more than two writes must arrive in one
  // read.
  EXPECT_LT(counted.chunks.load(), static_cast<int>(WRITES / 2));
}

}  // namespace
}  // namespace planemux
