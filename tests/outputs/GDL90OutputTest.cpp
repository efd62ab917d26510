#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ComponentKinds.h"
#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/Gdl90Decoder.h"
#include "helpers/ManualClock.h"
#include "helpers/NetworkNamespaces.h"
#include "outputs/GDL90Output.h"
#include "platform/UdpSocket.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::EnterNetworkNamespace;
using testing::NetworkNamespacePair;

constexpr std::int64_t T0 = 1'700'000'000'000;  // 22:13:20 UTC
constexpr const char* SENDER_STOP = "[STOP] Thread for gdl90 has been finished";
constexpr const char* LISTENER_STOP = "[STOP] ForeFlightThread for gdl90 has been finished";
constexpr std::int32_t FRESH_ICAO = 0x4840D6;
constexpr std::int32_t STALE_ICAO = 0x3C6444;

// A clock that moves only when the test says so and counts how often it is read. A sender reads
// it at the start of every cycle and while it pauses, so a read after the sender's last datagram
// tells that its next cycle has begun.
class SteppedClock final : public Clock {
 public:
  // Called from the output's threads as well as from the test, hence the atomic counter.
  std::int64_t nowMs() const override {
    reads_.fetch_add(1);
    return manual_.nowMs();
  }
  // Moves the clock at once, for a sender that is known to be pausing already.
  void set(std::int64_t ms) { manual_.set(ms); }
  // Moves the clock to `ms` as soon as somebody has read it again.
  void setOnNextRead(std::int64_t ms) {
    // Moved too early, the new time could be taken for the start of the sender's next cycle, and
    // the pause would then run from there. Waiting for one more read avoids that.
    std::uint64_t seen = reads_.load();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (reads_.load() == seen) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Records the failure and still moves the clock, so the test goes on instead of hanging.
        ADD_FAILURE() << "nobody read the clock";
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    manual_.set(ms);
  }

 private:
  testing::ManualClock manual_{T0};
  // Mutable because nowMs is const and still has to count.
  mutable std::atomic<std::uint64_t> reads_{0};
};

// T0 gives 80000, which is 22:13:20. The division drops the milliseconds, so T0 + 999 still gives
// 80000 and T0 + 1000 gives 80001.
std::int64_t secondsOfDay(std::int64_t ms) { return ms / 1000 % 86400; }

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Port 0 lets the kernel choose. The probe closes on return, which leaves the number free for the
// test.
std::uint16_t freeUdpPort() {
  UdpSocket probe;
  probe.bind("", 0);
  return probe.localPort();
}

// One datagram as a flight bag sees it, read with the tests' own GDL 90 reader.
struct Received {
  char kind = '?';  // 'H' heartbeat, 'R' traffic report
  // Which of the two is filled follows from `kind`. The sender's address and port are added by
  // FlightBag::next and stay empty after readFrame alone.
  std::optional<testing::Heartbeat> heartbeat;
  std::optional<testing::TrafficReport> report;
  std::string sender;
  std::uint16_t senderPort = 0;
};

// Both parsers get the same message and the one that accepts it decides the kind. The checks are
// EXPECT because googletest allows ASSERT only in functions that return void.
Received readFrame(std::span<const std::uint8_t> frame) {
  Received received;
  testing::Unframed read = testing::unframe(frame);
  EXPECT_EQ(read.error, "");
  received.heartbeat = testing::parseHeartbeat(read.message);
  received.report = testing::parseTrafficReport(read.message);
  received.kind = received.heartbeat ? 'H' : received.report ? 'R' : '?';
  EXPECT_NE(received.kind, '?') << "neither a heartbeat nor a traffic report";
  return received;
}

// A flight bag: one UDP socket that receives what the output sends and sends announcements.
class FlightBag {
 public:
  // Binding to one address instead of all lets two flight bags use the same port side by side.
  FlightBag(const std::string& address, std::uint16_t port) { socket_.bind(address, port); }

  // Empty when nothing comes within `limit`. The frame is parsed before the call returns, so the
  // next datagram may overwrite the buffer.
  std::optional<Received> next(std::chrono::milliseconds limit = 5s) {
    auto datagram = socket_.receive(buffer_, limit);
    if (!datagram) return std::nullopt;
    Received received = readFrame(std::span(buffer_.data(), datagram->size));
    received.sender = datagram->sender.address;
    received.senderPort = datagram->senderPort;
    return received;
  }
  // The kinds of everything that arrives until nothing more comes for `quiet`.
  std::string drain(std::chrono::milliseconds quiet) {
    // The waiting time starts anew with each datagram. With 0 ms only what has already arrived is
    // taken.
    std::string kinds;
    while (auto received = next(quiet)) kinds += received->kind;
    return kinds;
  }
  // Sent from the receiving socket, so the announcement comes from the flight bag's own port, as
  // the "rcvd from" lines show.
  void announce(const std::string& text, const std::string& to, std::uint16_t port) {
    socket_.sendTo(to, port, bytes(text));
  }
  std::uint16_t port() const { return socket_.localPort(); }

 private:
  UdpSocket socket_;
  // Large enough for any UDP datagram, so none is cut off.
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(65536);
};

// Port 4000 gives {"App":"ForeFlight","GDL90":{"port":4000}}; the doubled braces are how fmt
// writes single ones.
std::string announcement(std::uint16_t port) {
  return fmt::format(R"({{"App":"ForeFlight","GDL90":{{"port":{}}}}})", port);
}

class GDL90OutputTest : public ::testing::Test {
 protected:
  // Stops the threads before the clock, table and console they work with are destroyed, whatever
  // way the test ended.
  ~GDL90OutputTest() override { output.Stop(); }

  // Afterwards the clock stands at T0 and the console is empty, so the tests can compare complete
  // lists of messages.
  void SetUp() override {
    addAircraft(FRESH_ICAO, "KLM1023", T0);
    addAircraft(STALE_ICAO, "EZY12", T0 - 6000);  // heard 6 s ago: still in the table
    console.clear();
  }

  // The clock is moved to `heardAt` while the aircraft is made, so that the table and the events
  // agree on when it was heard, and then goes back to T0. The values used here return in
  // expectFreshAircraft: 3000 ft, 120 kt and 640 ft/min.
  void addAircraft(std::int32_t icao24, const std::string& flight, std::int64_t heardAt) {
    clock.set(heardAt);
    AirplanePtr airplane = table.getAirplane(icao24, 17, true, true, std::nullopt);
    airplane->addEvent(std::make_shared<FlightEvent>(heardAt, flight), 17, "", nullptr);
    airplane->addEvent(std::make_shared<SpeedEvent>(heardAt, true, 640.0, 120.0), 17, "", nullptr);
    airplane->addEvent(std::make_shared<GeoEvent>(heardAt, 3000, 52.3, 4.76, heardAt, 90, 120, 640), DECODED_FEED_DF,
                       "", nullptr);
    clock.set(T0);
  }

  // The console lines without the heartbeats' dots in front of them.
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    // Copied because the dots are cut from the front: ". .  GDL90:1" becomes " GDL90:1", whose
    // leading blank is part of the burst line.
    for (std::string line : console.lines()) {
      while (line.rfind(". ", 0) == 0) line.erase(0, 2);
      result.push_back(line);
    }
    return result;
  }
  std::size_t count(const std::string& message) const {
    auto all = messages();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), message));
  }
  // Satisfied by `wanted` lines or more; an exact number needs count.
  bool waitForCount(const std::string& message, std::size_t wanted, std::chrono::milliseconds limit = 5s) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (count(message) < wanted) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // A burst line ends with the number of aircraft in the burst, so " GDL90:0" stands for one that
  // sent no report.
  std::vector<std::string> burstLines() const {
    std::vector<std::string> bursts;
    for (const std::string& line : messages()) {
      if (line.rfind(" GDL90:", 0) == 0) bursts.push_back(line);
    }
    return bursts;
  }
  static std::string registered(const std::string& host, std::int64_t port) {
    return fmt::format("GDL90 service registered for {} port {}", host, port);
  }
  // Stop, which has to end waiting threads at once rather than after their time-outs.
  void stopPromptly() {
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(output.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  }

  // Built from top to bottom, each from those above it, and destroyed in reverse, the output
  // first.
  SteppedClock clock;
  StatManager stats{clock};
  ConsoleCapture console;
  AirplaneController table{clock, stats, "", ""};
  GDL90Output output{table};
};

TEST_F(GDL90OutputTest, IsTheGdl90KindAndServesItsTable) {
  EXPECT_EQ(output.type, "gdl90");
  EXPECT_EQ(&output.getAirportController(), &table);
  EXPECT_TRUE(output.hasClient());
  const ComponentKind* kind = findComponentKind(Side::Output, "gdl90");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->buildOutput(table)->type, "gdl90");
}

TEST_F(GDL90OutputTest, WithoutAPortNothingIsSent) {
  // A missing port, 0 and -1 are treated alike: Start and Stop succeed, but no registration line
  // and no thread's end is printed.
  for (std::optional<std::int64_t> port :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-1}}) {
    GDL90Output idle(table);
    idle.host = "127.0.0.1";
    idle.port = port;
    EXPECT_TRUE(idle.Start());
    EXPECT_TRUE(idle.Stop());
  }
  EXPECT_TRUE(console.lines().empty()) << console.text();
}

TEST_F(GDL90OutputTest, LocalPortTakenEndsTheSender) {
  UdpSocket squatter;
  // Holds the port on every local address. The sender uses its destination port as its local port
  // too, so its bind fails.
  squatter.bind("", 0);
  output.host = "127.0.0.1";
  output.port = squatter.localPort();
  ASSERT_TRUE(output.Start());
  ASSERT_TRUE(waitForCount(SENDER_STOP, 1));
  // The registration line comes first because it is printed before the sender finds its port
  // taken.
  EXPECT_EQ(messages(), (std::vector<std::string>{registered("127.0.0.1", squatter.localPort()), SENDER_STOP}));
  EXPECT_TRUE(output.Stop());
  // Stop must not report the end of the sender a second time.
  EXPECT_EQ(count(SENDER_STOP), 1u);
}

TEST_F(GDL90OutputTest, StopEndsAPausingSenderAtOnce) {
  output.host = "127.0.0.1";  // sends to its own port on this machine
  output.port = freeUdpPort();
  ASSERT_TRUE(output.Start());
  // Once the burst is out the sender pauses. The clock stands still, so the pause cannot run out
  // and only Stop can end it.
  ASSERT_TRUE(waitForCount(" GDL90:1", 1));
  stopPromptly();
  EXPECT_EQ(messages(), (std::vector<std::string>{registered("127.0.0.1", *output.port), " GDL90:1", SENDER_STOP}));
}

TEST_F(GDL90OutputTest, StopEndsAWaitingListenerAtOnce) {
  output.params = {{"ffport", std::to_string(freeUdpPort())}};
  ASSERT_TRUE(output.Start());
  // Gives the listener time to reach its wait, which is what Stop has to interrupt.
  std::this_thread::sleep_for(50ms);
  stopPromptly();
  EXPECT_EQ(messages(), std::vector<std::string>{LISTENER_STOP});
}

// Each case is a value that the listener cannot use: a letter O among the digits, a leading blank,
// a number above 65535 and a port that is in use.
struct ListenerSetting {
  const char* name;
  std::string ffport;  // "taken": a port this test holds
};

class GDL90ListenerSettingTest : public GDL90OutputTest, public ::testing::WithParamInterface<ListenerSetting> {};

TEST_P(GDL90ListenerSettingTest, UnusableSettingEndsTheListener) {
  UdpSocket squatter;
  squatter.bind("", 0);
  // The squatter's port is known only at run time, so the case names it by a word.
  std::string ffport = GetParam().ffport == "taken" ? std::to_string(squatter.localPort()) : GetParam().ffport;
  output.host = "127.0.0.1";
  output.port = freeUdpPort();  // not used while "ffport" is given
  output.params = {{"ffport", ffport}};
  // Start succeeds with a bad value too; the listener ends by itself soon after, and no sender
  // takes its place.
  ASSERT_TRUE(output.Start());
  ASSERT_TRUE(waitForCount(LISTENER_STOP, 1));
  EXPECT_TRUE(output.Stop());
  EXPECT_EQ(messages(), std::vector<std::string>{LISTENER_STOP});
}

INSTANTIATE_TEST_SUITE_P(Settings, GDL90ListenerSettingTest,
                         ::testing::Values(ListenerSetting{"NotANumber", "63O93"},
                                           ListenerSetting{"BlankInFront", " 63093"},
                                           ListenerSetting{"OutOfRange", "70000"}, ListenerSetting{"Taken", "taken"}),
                         [](const auto& named) { return std::string(named.param.name); });

struct AnnouncementCase {
  const char* name;
  const char* text;  // PORT stands for the announced port
  // False if the listener only prints the text and goes on waiting, true if the text ends it.
  bool listenerEnds;
};

class GDL90AnnouncementTest : public GDL90OutputTest, public ::testing::WithParamInterface<AnnouncementCase> {};

// Announcements from this machine to this machine: a sender that starts serves 127.0.0.1.
TEST_P(GDL90AnnouncementTest, PrintsTheAnnouncementAndEndsOnlyOnABadPortNumber) {
  std::uint16_t ffport = freeUdpPort();
  std::uint16_t announced = freeUdpPort();
  output.params = {{"ffport", std::to_string(ffport)}};
  ASSERT_TRUE(output.Start());

  std::string text = GetParam().text;
  // The search is case-sensitive, so the key "port" stays as it is and only the capital PORT is
  // replaced.
  if (auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, std::to_string(announced));
  UdpSocket announcer;
  announcer.sendTo("127.0.0.1", ffport, bytes(text));
  // Built after sendTo, because an unbound socket gets its local port with its first send.
  std::string line = fmt::format("rcvd from /127.0.0.1, {}: {}", announcer.localPort(), text);
  ASSERT_TRUE(waitForCount(line, 1)) << console.text();

  if (GetParam().listenerEnds) {
    ASSERT_TRUE(waitForCount(LISTENER_STOP, 1));
    EXPECT_TRUE(output.Stop());
    EXPECT_EQ(messages(), (std::vector<std::string>{line, LISTENER_STOP}));
    return;
  }
  // Still listening: a good announcement is served.
  announcer.sendTo("127.0.0.1", ffport, bytes(announcement(announced)));
  ASSERT_TRUE(waitForCount(registered("127.0.0.1", announced), 1)) << console.text();
  // Read before Stop, which would end the listener anyway.
  EXPECT_EQ(count(LISTENER_STOP), 0u);
  stopPromptly();
}

// Without the port key, or without a brace after the number, the text is just printed. When both
// are there, what stands between them must be a bare number that fits an int: a blank, quotes, a
// second key or 4294967296, which is 2 to the power of 32, ends the listener.
INSTANTIATE_TEST_SUITE_P(
    Announcements, GDL90AnnouncementTest,
    ::testing::Values(
        AnnouncementCase{"WithoutThePortKey", R"({"App":"ForeFlight"})", false},
        AnnouncementCase{"WithoutABraceAfterThePort", R"({"App":"ForeFlight","GDL90":{"port":PORT)", false},
        AnnouncementCase{"BlankBeforeThePortNumber", R"({"App":"ForeFlight","GDL90":{"port": PORT}})", true},
        AnnouncementCase{"QuotedPortNumber", R"({"App":"ForeFlight","GDL90":{"port":"PORT"}})", true},
        AnnouncementCase{"AnotherKeyAfterThePort", R"({"GDL90":{"port":PORT,"v":1}})", true},
        AnnouncementCase{"PortNumberBeyondInt", R"({"GDL90":{"port":4294967296}})", true}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(GDL90OutputTest, AnnouncementIsShownWithItsControlCharactersEscaped) {
  std::uint16_t ffport = freeUdpPort();
  std::uint16_t announced = freeUdpPort();
  output.params = {{"ffport", std::to_string(ffport)}};
  ASSERT_TRUE(output.Start());
  UdpSocket announcer;
  // Unprintable bytes stand before and after a valid announcement, which must still be found and
  // served.
  announcer.sendTo("127.0.0.1", ffport, bytes("\x1B]0;x\x07" + announcement(announced) + "\r\n\xFF"));
  // The doubled backslashes are meant literally: the console must show the four characters \x1B
  // and not the escape byte, which a terminal would act on. The byte 0xFF is shown in the same
  // way.
  std::string line = fmt::format("rcvd from /127.0.0.1, {}: \\x1B]0;x\\x07{}\\x0D\\x0A\\xFF", announcer.localPort(),
                                 announcement(announced));
  // This line follows the "rcvd from" line, so once it is there the other can be counted without
  // waiting.
  ASSERT_TRUE(waitForCount(registered("127.0.0.1", announced), 1)) << console.text();
  EXPECT_EQ(count(line), 1u) << console.text();
}

// The output in namespace A of a veth pair, the flight bags in namespace B (10.231.0.2 and
// 10.231.0.3), so that a sender bound to a port on every local address and a flight bag
// listening on the same port do not meet on one machine, and nothing leaves the pair.
class GDL90OverVethTest : public GDL90OutputTest {
 protected:
  static constexpr const char* BAG_1 = "10.231.0.2";
  static constexpr const char* BAG_2 = "10.231.0.3";
  static constexpr const char* OUTPUT_ADDRESS = "10.231.0.1";
  static constexpr std::uint16_t BAG_PORT = 4000;
  static constexpr std::uint16_t FFPORT = 63093;

  // The base goes first because the aircraft are needed in any case. GTEST_SKIP returns from here
  // and the test body does not run, so no test sees an empty `pair`.
  void SetUp() override {
    GDL90OutputTest::SetUp();
    std::string whyNot;
    auto created = NetworkNamespacePair::create(whyNot);
    if (!created) GTEST_SKIP() << whyNot;
    pair.emplace(std::move(*created));
    // A second address on B's end lets two flight bags listen on the same port.
    ASSERT_TRUE(pair->ipInB(fmt::format("addr add {}/24 dev pmveth-b", BAG_2)));
  }
  // Needed in addition to the base's destructor, which runs only after `pair` has been destroyed.
  // Here the output stops while its namespace still exists.
  void TearDown() override { output.Stop(); }

  // A socket belongs to the namespace in which it was opened, so the flight bag can be used after
  // this returns.
  std::unique_ptr<FlightBag> bag(const std::string& address, std::uint16_t port) {
    EnterNetworkNamespace inB(pair->nameB());
    return std::make_unique<FlightBag>(address, port);
  }
  // The output's threads inherit the namespace from the thread that starts them, which is why only
  // Start is called inside.
  bool startInA() {
    EnterNetworkNamespace inA(pair->nameA());
    return output.Start();
  }
  // The next datagram that `from` receives; it comes from the output's address and port.
  static Received arrival(FlightBag& from) {
    auto received = from.next();
    EXPECT_TRUE(received) << "nothing arrived";
    // The empty result has the kind '?', so callers that compare kinds fail and loops that read on
    // after reports end.
    if (!received) return {};
    EXPECT_EQ(received->sender, OUTPUT_ADDRESS);
    EXPECT_EQ(received->senderPort, from.port()) << "the local port is the destination port";
    return *received;
  }
  static Received expect(FlightBag& from, char kind) {
    Received received = arrival(from);
    EXPECT_EQ(received.kind, kind);
    return received;
  }
  static void expectFreshAircraft(const Received& received) {
    ASSERT_TRUE(received.report);
    EXPECT_EQ(received.report->address, static_cast<std::uint32_t>(FRESH_ICAO));
    // The callsign is filled up to eight characters, hence the blank.
    EXPECT_EQ(received.report->callsign, "KLM1023 ");
    // GDL 90 stores angles in steps of 180 / 2^23, about 0.00002 degrees, so the decoded value is
    // close but not equal.
    EXPECT_NEAR(received.report->latitude, 52.3, 1e-4);
    EXPECT_NEAR(received.report->longitude, 4.76, 1e-4);
    EXPECT_EQ(received.report->altitudeFt, 3000);
    EXPECT_EQ(received.report->horizontalVelocityKt, 120);
    EXPECT_EQ(received.report->verticalVelocityFpm, 640);
  }

  // Empty until SetUp has created the namespaces.
  std::optional<NetworkNamespacePair> pair;
};

struct CycleCase {
  const char* name;
  std::int64_t cycleMs;  // how far the test moves the clock for each cycle
  const char* sequence;  // what the flight bag receives over nine cycles
  std::vector<std::string> bursts;
};

class GDL90CycleTest : public GDL90OverVethTest, public ::testing::WithParamInterface<CycleCase> {};

// A burst is due when 3001 ms have passed since the last: with cycles of exactly 1000 ms every
// fourth one, with 1001 ms every third. An aircraft heard 5000 ms ago or longer is left out.
TEST_P(GDL90CycleTest, FixedDestinationGetsAHeartbeatEachCycleAndBurstsAtLeast3001MsApart) {
  auto flightBag = bag(BAG_1, BAG_PORT);
  output.host = BAG_1;
  output.port = BAG_PORT;
  ASSERT_TRUE(startInA());
  // From here on the sender is running, so the first step of the clock has somebody to wait for.
  ASSERT_TRUE(waitForCount(registered(BAG_1, BAG_PORT), 1));

  std::string sequence;
  for (int cycle = 1; cycle <= 9; ++cycle) {
    std::int64_t now = T0 + cycle * GetParam().cycleMs;
    clock.setOnNextRead(now);
    // Reads up to and including this cycle's heartbeat. A burst follows the heartbeat of its own
    // cycle, so its report is read at the start of the next round.
    for (;;) {
      Received received = arrival(*flightBag);
      sequence += received.kind;
      if (received.report) expectFreshAircraft(received);
      // The kind '?' ends the loop too; otherwise a missing datagram would keep it waiting again
      // and again.
      if (received.kind != 'R') {
        if (received.heartbeat) {
          EXPECT_EQ(received.heartbeat->secondsSinceMidnight, secondsOfDay(now));
        }
        break;
      }
    }
  }
  // A burst without aircraft sends no datagram, so its console line is the only sign of it. It has
  // to be awaited before Stop can cut the last cycle short.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (burstLines().size() < GetParam().bursts.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  stopPromptly();
  // Anything sent after the ninth heartbeat makes the sequence too long and fails the comparison.
  sequence += flightBag->drain(100ms);
  EXPECT_EQ(sequence, GetParam().sequence);
  EXPECT_EQ(burstLines(), GetParam().bursts);
  EXPECT_EQ(count(SENDER_STOP), 1u);
}

// At 1000 ms a cycle, bursts come at the start, at 4000 ms and at 8000 ms. The aircraft is 4000 ms
// old in the second and still reported, but too old in the third. At 1001 ms they come at the
// start and at 3003, 6006 and 9009 ms, the last two without aircraft. Either way there are nine
// heartbeats and two reports.
INSTANTIATE_TEST_SUITE_P(
    Cycles, GDL90CycleTest,
    ::testing::Values(
        CycleCase{"WholeSecondsBurstEveryFourthCycle", 1000, "RHHHHRHHHHH", {" GDL90:1", " GDL90:1", " GDL90:0"}},
        CycleCase{
            "LongerCyclesBurstEveryThirdCycle", 1001, "RHHHRHHHHHH", {" GDL90:1", " GDL90:1", " GDL90:0", " GDL90:0"}}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(GDL90OverVethTest, HeartbeatWaitsForTheWholeCycle) {
  auto flightBag = bag(BAG_1, BAG_PORT);
  output.host = BAG_1;
  output.port = BAG_PORT;
  ASSERT_TRUE(startInA());
  expectFreshAircraft(expect(*flightBag, 'R'));
  // One millisecond short of a cycle: the sender reads this time and has to go on waiting.
  clock.setOnNextRead(T0 + 999);
  EXPECT_FALSE(flightBag->next(200ms)) << "sent before the cycle was over";
  // A plain set is enough because the sender is already in its pause and keeps reading the clock.
  clock.set(T0 + 1000);
  Received heartbeat = expect(*flightBag, 'H');
  ASSERT_TRUE(heartbeat.heartbeat);
  EXPECT_EQ(heartbeat.heartbeat->secondsSinceMidnight, secondsOfDay(T0 + 1000));
  EXPECT_TRUE(heartbeat.heartbeat->utcOk);
  EXPECT_FALSE(heartbeat.heartbeat->gpsPositionValid);
  stopPromptly();
}

// A clock set back an hour ends the pause and lets the bursts go on.
TEST_F(GDL90OverVethTest, ClockSetBackDoesNotHoldTheSenderUp) {
  auto flightBag = bag(BAG_1, BAG_PORT);
  output.host = BAG_1;
  output.port = BAG_PORT;
  ASSERT_TRUE(startInA());
  expect(*flightBag, 'R');
  // The time since the cycle began and since the last burst is now negative; compared simply with
  // 1000 and 3001 it would block the sender for an hour.
  clock.setOnNextRead(T0 - 3'600'000);
  Received heartbeat = expect(*flightBag, 'H');
  ASSERT_TRUE(heartbeat.heartbeat);
  EXPECT_EQ(heartbeat.heartbeat->secondsSinceMidnight, secondsOfDay(T0 - 3'600'000));
  // The aircraft, now heard an hour in the future, still counts as fresh.
  expect(*flightBag, 'R');
  stopPromptly();
}

// A copy of every UDP datagram that arrives in the namespace, with its addresses.
class UdpTap {
 public:
  struct Packet {
    // Address and ports are kept in host byte order.
    std::uint32_t destination;
    std::uint16_t sourcePort;
    std::uint16_t destinationPort;
    std::vector<std::uint8_t> payload;
  };
  // A raw socket receives copies of datagrams meant for others, including their IP header. It sees
  // the namespace it was opened in.
  UdpTap() : fd_(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP)) {
    // Makes next come back empty after 5 s instead of waiting forever.
    timeval limit{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~UdpTap() { ::close(fd_); }
  bool open() const { return fd_ >= 0; }
  std::optional<Packet> next() {
    std::vector<std::uint8_t> buffer(65536);
    ssize_t size = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // A failed or timed-out recv gives -1 and ends here as well. The cast keeps the comparison
    // signed; against an unsigned sizeof, -1 would count as a huge size.
    if (size < static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr))) return std::nullopt;
    const auto* ip = reinterpret_cast<const iphdr*>(buffer.data());
    // The IP header's length is given in units of four bytes: the usual 5 means 20 bytes, and
    // options make it longer.
    const auto* udp = reinterpret_cast<const udphdr*>(buffer.data() + ip->ihl * 4);
    const std::uint8_t* payload = reinterpret_cast<const std::uint8_t*>(udp) + sizeof(udphdr);
    return Packet{ntohl(ip->daddr), ntohs(udp->source), ntohs(udp->dest),
                  std::vector<std::uint8_t>(payload, static_cast<const std::uint8_t*>(buffer.data()) + size)};
  }

 private:
  int fd_;
};

TEST_F(GDL90OverVethTest, WithoutAHostTheSenderServesTheLoopbackAddressFromTheSamePort) {
  std::unique_ptr<UdpTap> tap;
  {
    // Opened before Start, since the first burst comes at once and a later tap could miss it.
    EnterNetworkNamespace inA(pair->nameA());
    tap = std::make_unique<UdpTap>();
  }
  ASSERT_TRUE(tap->open());
  output.port = BAG_PORT;
  ASSERT_TRUE(startInA());
  auto packet = tap->next();
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->destination, 0x7F000001u);
  EXPECT_EQ(packet->destinationPort, BAG_PORT);
  EXPECT_EQ(packet->sourcePort, BAG_PORT);
  Received report = readFrame(packet->payload);
  expectFreshAircraft(report);
  // The line shows the missing host as "null", although the loopback address is served.
  EXPECT_EQ(messages().front(), registered("null", BAG_PORT));
  stopPromptly();
}

TEST_F(GDL90OverVethTest, HostThatDoesNotResolveFailsStart) {
  // Namespace A has no route to any name server: the lookup fails here and now.
  output.host = "nowhere.invalid";
  output.port = BAG_PORT;
  EXPECT_FALSE(startInA());
  GDL90Output listening(table);
  // With "ffport" the host is no destination, yet it is still looked up, and a name that does not
  // resolve makes Start fail here too.
  listening.host = "nowhere.invalid";
  listening.params = {{"ffport", std::to_string(FFPORT)}};
  {
    EnterNetworkNamespace inA(pair->nameA());
    EXPECT_FALSE(listening.Start());
  }
  // Stop succeeds even though Start failed and left nothing to end.
  EXPECT_TRUE(listening.Stop());
  EXPECT_TRUE(console.lines().empty()) << console.text();
}

// Two flight bags announce themselves in turn: the latest announcer is served alone, a repeated
// announcement changes nothing, and the configured destination gets nothing while "ffport" is set.
TEST_F(GDL90OverVethTest, DiscoveryServesTheLatestAnnouncerAndSwitchesBack) {
  auto first = bag(BAG_1, BAG_PORT);
  auto second = bag(BAG_2, BAG_PORT);
  // Listens where the settings point, only to show that nothing arrives there.
  auto configured = bag(BAG_1, BAG_PORT + 1);
  output.host = BAG_1;
  output.port = BAG_PORT + 1;
  output.params = {{"ffport", std::to_string(FFPORT)}};
  ASSERT_TRUE(startInA());

  const std::string text = announcement(BAG_PORT);
  const std::string fromFirst = fmt::format("rcvd from /{}, {}: {}", BAG_1, BAG_PORT, text);
  const std::string fromSecond = fmt::format("rcvd from /{}, {}: {}", BAG_2, BAG_PORT, text);

  // Each step waits for the served sender's burst line, so that the lines come in one order.
  first->announce(text, OUTPUT_ADDRESS, FFPORT);
  expectFreshAircraft(expect(*first, 'R'));
  ASSERT_TRUE(waitForCount(" GDL90:1", 1));
  first->announce(text, OUTPUT_ADDRESS, FFPORT);
  // The repeat starts no new sender and hence no burst, so the second "rcvd from" line is all
  // there is to wait for.
  ASSERT_TRUE(waitForCount(fromFirst, 2));
  second->announce(text, OUTPUT_ADDRESS, FFPORT);
  expectFreshAircraft(expect(*second, 'R'));
  ASSERT_TRUE(waitForCount(" GDL90:1", 2));
  first->announce(text, OUTPUT_ADDRESS, FFPORT);
  expectFreshAircraft(expect(*first, 'R'));
  ASSERT_TRUE(waitForCount(" GDL90:1", 3));

  // Without this step a replaced sender that was still alive would just be pausing, and its
  // silence would prove nothing. Now one heartbeat is due and only the first flight bag may get
  // it.
  clock.setOnNextRead(T0 + 1000);
  expect(*first, 'H');
  EXPECT_EQ(second->drain(200ms), "") << "the replaced sender still sends";
  EXPECT_EQ(configured->drain(0ms), "") << "the configured destination was served";

  stopPromptly();
  // On each change SENDER_STOP comes before the new registration: both senders use local port
  // 4000, so the old one must be gone before the next can bind it. At the end the listener stops
  // before the sender, so no late announcement can start another one.
  std::vector<std::string> expected{fromFirst,
                                    registered(BAG_1, BAG_PORT),
                                    " GDL90:1",
                                    fromFirst,
                                    fromSecond,
                                    SENDER_STOP,
                                    registered(BAG_2, BAG_PORT),
                                    " GDL90:1",
                                    fromFirst,
                                    SENDER_STOP,
                                    registered(BAG_1, BAG_PORT),
                                    " GDL90:1",
                                    LISTENER_STOP,
                                    SENDER_STOP};
  EXPECT_EQ(messages(), expected);
}

}  // namespace
}  // namespace planemux
