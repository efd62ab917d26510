/*
 * Checks the life cycle of BonjourOutput: registration, the accept thread, counting connected apps
 * and stopping. Each test fills in the fields through configure(), calls Start() and then compares
 * the console lines with what real socket clients experience. Registration and listening succeed
 * or fail independently, so the tests look separately at the registration line, the open port and
 * the result of Stop(). The last group runs inside network namespaces, where the set of interfaces
 * is under the test's control, and skips or fails according to whether those can be created.
 */
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "helpers/NetworkNamespaces.h"
#include "outputs/BonjourApp.h"
#include "outputs/BonjourOutput.h"
#include "platform/NetworkInterfaces.h"
#include "platform/TcpListener.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::ConsoleCapture;
using testing::EnterNetworkNamespace;
using testing::ManualClock;
using testing::NetworkNamespacePair;

constexpr const char* AIRPORTS =
    "1,\"Schiphol\",\"Amsterdam\",\"NL\",\"AMS\",\"EHAM\",52.308601,4.76389,-11,\\N,\"U\"\n";
constexpr auto BROWSE_LIMIT = 15s;

std::string hostName() {
  // One byte more than is passed to gethostname() and zeroed beforehand, so the text is terminated
  // even when the name is cut off.
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

class BonjourOutputTest : public ::testing::Test {
 protected:
  // Runs for tests that have stopped the output themselves too, so a second Stop() has to be
  // harmless.
  ~BonjourOutputTest() override { output.Stop(); }

  // Leaves Start() to the test, which may have to enter a network namespace first. A missing port
  // is passed on as such, while the fixture's own `port` keeps its value.
  void configure(std::optional<std::string> host, std::optional<std::int64_t> servicePort,
                 std::map<std::string, std::string> params = {}) {
    console.clear();  // the table's loading lines and any creation lines
    output.name = "planemux test";
    output.host = std::move(host);
    output.port = servicePort;
    output.params = std::move(params);
  }

  std::string registeredLine(const std::string& address, std::int32_t cacheInterval = 0) const {
    return fmt::format("Bonjour service registered for {} port {} with cacheInterval {} second(s)", address, port,
                       cacheInterval);
  }
  std::string partialLine(std::int32_t cacheInterval = 0) const {
    return fmt::format("Bonjour service partially registered for port {} with cacheInterval {} second(s)", port,
                       cacheInterval);
  }

  std::size_t count(const std::string& line) const {
    auto lines = console.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // Succeeds with at least `wanted` lines, so a test that needs an exact number checks count() as
  // well. Only whole lines that are equal to `line` are counted.
  bool waitForCount(const std::string& line, std::size_t wanted, std::chrono::milliseconds limit = 5s) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (count(line) < wanted) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Gives every aircraft its own address, from 0x100000 up, and its own latitude. For 20000
  // aircraft the latitudes run from 52.0 to 53.9999, so all positions stay valid.
  void addRecentAircraft(std::int32_t howMany) {
    for (std::int32_t i = 0; i < howMany; ++i) {
      AirplanePtr airplane = table.getAirplane(0x100000 + i, 17, true, true, std::nullopt);
      airplane->addEvent(
          std::make_shared<GeoEvent>(clock.nowMs(), 30000, 52.0 + i * 1e-4, 4.0, clock.nowMs(), 90, 400, 0),
          DECODED_FEED_DF, "", nullptr);
    }
  }

  // The output is declared last because it refers to the table, which in turn is built from the
  // clock and the statistics; it is therefore the first member to be destroyed.
  ManualClock clock;
  StatManager stats{clock};
  ConsoleCapture console;
  AirplaneController table{clock, stats, "", AIRPORTS};
  std::uint16_t port = testing::freePort();
  BonjourOutput output{table};
};

TEST_F(BonjourOutputTest, RegistersOnTheGivenAddressAndStopsEverything) {
  configure("127.0.0.1", port);
  EXPECT_EQ(output.type, "bonjour");
  EXPECT_EQ(&output.getAirportController(), &table);
  ASSERT_TRUE(output.Start());
  // Compared without waiting: the registration line is written before Start() returns. The
  // connection line comes from another thread and has to be waited for.
  EXPECT_EQ(console.lines(), std::vector<std::string>{registeredLine("/127.0.0.1")});
  EXPECT_FALSE(output.hasClient());

  auto app = BonjourApp::connect("127.0.0.1", port);
  ASSERT_TRUE(app);
  ASSERT_TRUE(console.waitForLine("Bonjour app connected"));
  EXPECT_TRUE(output.hasClient());

  EXPECT_TRUE(output.Stop());
  EXPECT_FALSE(output.hasClient());
  EXPECT_TRUE(app->closedByService());
  auto lines = console.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[STOP] Thread for bonjour has been finished"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Bonjour app disconnected"), 1);
  // With no time allowed for retries, a failed connection shows that the listening socket was
  // already closed when Stop() returned.
  EXPECT_EQ(BonjourApp::connect("127.0.0.1", port, 0ms), nullptr) << "still listening";
}

TEST_F(BonjourOutputTest, HostGivenByNameShowsTheName) {
  configure("localhost", port, {{"cacheInterval", "10"}});
  ASSERT_TRUE(output.Start());
  EXPECT_EQ(console.lines(), std::vector<std::string>{registeredLine("localhost/127.0.0.1", 10)});
}

TEST_F(BonjourOutputTest, CacheIntervalThatIsNoNumberStartsNothing) {
  // The value must be an integer from its first character to its last, so a fraction and a leading
  // blank are refused as well as a word.
  for (const char* bad : {"ten", "1.5", "", " 10"}) {
    BonjourOutput refused(table);
    refused.name = "refused";
    refused.host = "127.0.0.1";
    refused.port = port;
    refused.params = {{"cacheInterval", bad}};
    console.clear();
    EXPECT_FALSE(refused.Start()) << bad;
    EXPECT_TRUE(console.lines().empty()) << console.text();
    // Gives an accept thread, had one been started by mistake, time to open the port before the
    // connection attempt checks for it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BonjourApp::connect("127.0.0.1", port, 0ms), nullptr) << "an accept thread was started";
    EXPECT_FALSE(refused.Stop());
  }
}

TEST_F(BonjourOutputTest, RefusedRegistrationLeavesTheServiceRunning) {
  // No interface holds the address: the responder cannot be made, nothing is sent anywhere.
  addRecentAircraft(2);
  configure("203.0.113.9", port);
  // Start() reports success although nothing was registered; the partial line is the sign of the
  // failure.
  ASSERT_TRUE(output.Start());
  EXPECT_EQ(console.lines(), std::vector<std::string>{partialLine()});

  // The app gets in through loopback although another host is configured, so that host governs the
  // registration and not the listening socket.
  auto app = BonjourApp::connect("127.0.0.1", port);
  ASSERT_TRUE(app);
  app->send({0xFF, 0, 0});
  auto answer = app->plainAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(Json::parse(*answer).size(), 2u);

  EXPECT_FALSE(output.Stop()) << "no responder was closed";
  EXPECT_TRUE(app->closedByService());
  EXPECT_EQ(count("Bonjour app disconnected"), 1u);
  EXPECT_EQ(count("[STOP] Thread for bonjour has been finished"), 1u);
}

TEST_F(BonjourOutputTest, MissingPortGivesThePartialLineAndNoListener) {
  configure("127.0.0.1", std::nullopt);
  ASSERT_TRUE(output.Start());
  EXPECT_TRUE(console.waitForLine("[STOP] Thread for bonjour has been finished"));
  // The partial line is first, so the registration was attempted before the accept thread reported
  // its end. A missing port is printed as null.
  EXPECT_EQ(console.lines()[0], "Bonjour service partially registered for port null with cacheInterval 0 second(s)");
  EXPECT_FALSE(output.hasClient());
  EXPECT_FALSE(output.Stop());
}

TEST_F(BonjourOutputTest, PortInUseEndsTheAcceptThreadAtOnce) {
  TcpListener squatter("", port, 1);
  configure("127.0.0.1", port);
  auto started = std::chrono::steady_clock::now();
  // Start() succeeds because the port is opened in the accept thread. The registration is made as
  // well, which is why Stop() returns true at the end.
  ASSERT_TRUE(output.Start());
  ASSERT_TRUE(console.waitForLine("[STOP] Thread for bonjour has been finished"));
  // The thread must give up on the first failed bind instead of trying again.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(console.lines()[0], registeredLine("/127.0.0.1"));
  TcpConnection intruder;
  intruder.connect("127.0.0.1", port);  // reaches the other program
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(output.hasClient());
  EXPECT_EQ(count("Bonjour app connected"), 0u);
  EXPECT_TRUE(output.Stop());
}

TEST_F(BonjourOutputTest, HasClientWhileAnyAppIsConnected) {
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  auto first = BonjourApp::connect("127.0.0.1", port);
  auto second = BonjourApp::connect("127.0.0.1", port);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(waitForCount("Bonjour app connected", 2));
  EXPECT_TRUE(output.hasClient());

  first->send({'c', 0, 0});
  ASSERT_TRUE(first->closedByService());
  ASSERT_TRUE(waitForCount("Bonjour app disconnected", 1));
  // The count, not the latest event, decides: one app has left and the other is still connected.
  EXPECT_TRUE(output.hasClient());

  second->send({'c', 0, 0});
  ASSERT_TRUE(second->closedByService());
  ASSERT_TRUE(waitForCount("Bonjour app disconnected", 2));
  EXPECT_FALSE(output.hasClient());
}

TEST_F(BonjourOutputTest, HasClientUnderConcurrentConnectsAndDisconnects) {
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  std::atomic<bool> done{false};
  std::atomic<int> sawClient{0};
  // Calls hasClient() without a pause while connections come and go, so that reading the clients
  // overlaps with changes to them.
  std::thread poller([&] {
    while (!done.load()) sawClient += output.hasClient() ? 1 : 0;
  });
  constexpr int APPS = 8;
  constexpr int ROUNDS = 10;
  std::vector<std::thread> apps;
  std::atomic<int> closed{0};
  for (int a = 0; a < APPS; ++a) {
    apps.emplace_back([&] {
      for (int r = 0; r < ROUNDS; ++r) {
        auto app = BonjourApp::connect("127.0.0.1", port);
        // A failed connection is not reported here; it leaves `closed` below 8 × 10 = 80, which
        // the check after the join catches.
        if (!app) continue;
        app->send({'c', 0, 0});
        if (app->closedByService()) ++closed;
      }
    });
  }
  for (auto& app : apps) app.join();
  EXPECT_EQ(closed.load(), APPS * ROUNDS);
  EXPECT_TRUE(waitForCount("Bonjour app disconnected", APPS * ROUNDS));
  EXPECT_FALSE(output.hasClient());
  done = true;
  poller.join();
  // Shows that the poller really ran while apps were connected; otherwise the test would have
  // proved nothing about concurrent use.
  EXPECT_GT(sawClient.load(), 0);
  EXPECT_TRUE(output.Stop());
}

// Asked by the thread that writes each line, at the moment it writes it: whoever reads a line
// finds the app counted as it says.
TEST_F(BonjourOutputTest, HasClientAgreesWithEachConnectionLineAsItIsWritten) {
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  // -1 until the line is written, then 1 or 0 as hasClient() answered.
  std::atomic<int> atConnected{-1};
  std::atomic<int> atDisconnected{-1};
  // The sink runs in the thread that writes the line, so hasClient() is called from inside the
  // service's own output. A lock held there that hasClient() also needs would block the test.
  Console::setSink([&](std::string_view text) {
    if (text == "Bonjour app connected\n") atConnected = output.hasClient() ? 1 : 0;
    if (text == "Bonjour app disconnected\n") atDisconnected = output.hasClient() ? 1 : 0;
  });
  auto app = BonjourApp::connect("127.0.0.1", port);
  ASSERT_TRUE(app);
  app->send({'c', 0, 0});
  EXPECT_TRUE(app->closedByService());
  // The app may see the close before the line is written, so this waits up to 1000 × 5 ms = 5 s
  // for the sink to record it.
  for (int i = 0; i < 1000 && atDisconnected == -1; ++i) std::this_thread::sleep_for(5ms);
  // Stopping comes before removing the sink, and both come before the function ends, since the
  // sink refers to the two local values.
  output.Stop();
  Console::setSink({});
  EXPECT_EQ(atConnected.load(), 1);
  EXPECT_EQ(atDisconnected.load(), 0);
}

// Without a close request and without any time passing on the table's clock.
TEST_F(BonjourOutputTest, AnAppThatClosesItsSideIsDisconnectedAtOnce) {
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  auto first = BonjourApp::connect("127.0.0.1", port);
  auto second = BonjourApp::connect("127.0.0.1", port);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(waitForCount("Bonjour app connected", 2));
  first->connection().close();
  EXPECT_TRUE(waitForCount("Bonjour app disconnected", 1, 2s));
  EXPECT_TRUE(output.hasClient());
  second->connection().close();
  EXPECT_TRUE(waitForCount("Bonjour app disconnected", 2, 2s));
  EXPECT_FALSE(output.hasClient());
}

TEST_F(BonjourOutputTest, StopIsPromptWithSilentAppsConnected) {
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  std::vector<std::unique_ptr<BonjourApp>> apps;
  for (int i = 0; i < 5; ++i) apps.push_back(BonjourApp::connect("127.0.0.1", port));
  ASSERT_TRUE(waitForCount("Bonjour app connected", 5));

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(output.Stop());
  // At most one accept time-out, then every connection thread at its next look.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(count("Bonjour app disconnected"), 5u);
  // No waiting time is needed: each connection was closed before Stop() returned.
  for (auto& app : apps) EXPECT_TRUE(app->closedByService(0ms));
}

TEST_F(BonjourOutputTest, StopCutsAnAnswerToAnAppThatStoppedReading) {
  // So many aircraft make the answer far larger than the socket buffers, which is what brings the
  // service's write to a halt.
  addRecentAircraft(20000);
  configure("127.0.0.1", port);
  ASSERT_TRUE(output.Start());
  TcpConnection app;
  for (int attempt = 0;; ++attempt) {
    try {
      app.connect("127.0.0.1", port, TcpConnection::Options{true, 4096});
      break;
    } catch (const NetworkError&) {
      // Connecting fails until the accept thread is listening. 250 attempts with 20 ms between
      // them allow about 5 s.
      ASSERT_LT(attempt, 250);
      std::this_thread::sleep_for(20ms);
    }
  }
  ASSERT_TRUE(console.waitForLine("Bonjour app connected"));
  app.writeAll(std::string("\xFF\0\0", 3));
  ASSERT_TRUE(console.waitForLine("Bonjour request -1"));
  std::this_thread::sleep_for(1s);  // the answer fills every buffer on the way and the write waits

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(output.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  auto lines = console.lines();
  // The send error proves that the write was still in progress when Stop() cut it. Had the whole
  // answer fitted into the buffers, the time limit above would show nothing.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Can't send ", 0) == 0; }),
            lines.end())
      << "the write was not waiting";
  EXPECT_EQ(count("Bonjour app disconnected"), 1u);
}

// --- the advertisement, seen by python3-zeroconf across a veth pair ---

TEST_F(BonjourOutputTest, EveryUsableInterfaceIsAdvertisedAndWithdrawnAtStop) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  // Skipped with the reason given by the helper when the namespaces cannot be set up on this
  // machine.
  if (!namespaces) GTEST_SKIP() << whyNot;
  // A second link to the browser's side, an alias and an interface that is down, all on side A.
  ASSERT_TRUE(namespaces->ipInA("link add pmwifi-a type veth peer name pmwifi-b netns " + namespaces->nameB()));
  ASSERT_TRUE(namespaces->ipInA("addr add 10.231.1.1/24 dev pmwifi-a"));
  ASSERT_TRUE(namespaces->ipInB("addr add 10.231.1.2/24 dev pmwifi-b"));
  ASSERT_TRUE(namespaces->ipInA("link set pmwifi-a up"));
  ASSERT_TRUE(namespaces->ipInB("link set pmwifi-b up"));
  ASSERT_TRUE(namespaces->ipInA("addr add 10.231.5.1/24 dev pmveth-a label pmveth-a:1"));
  ASSERT_TRUE(namespaces->ipInA("link add pmdown-a type veth peer name pmdown-b"));
  ASSERT_TRUE(namespaces->ipInA("addr add 10.232.0.1/24 dev pmdown-a"));
  auto browser = startZeroconfBrowser(*namespaces, BROWSE_LIMIT);
  ASSERT_TRUE(browser);

  configure(std::nullopt, port);
  {
    // A network namespace belongs to a thread, and threads inherit it from the one that starts
    // them. The service's threads thus stay on side A after this block, while the test's own
    // thread leaves it.
    EnterNetworkNamespace inA(namespaces->nameA());
    ASSERT_TRUE(output.Start());
  }
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"pmveth-a 10.231.0.1", "pmwifi-a 10.231.1.1",
                                                       registeredLine("/10.231.0.1"), registeredLine("/10.231.1.1")}));

  auto added = browser->waitForLine("ADD ", BROWSE_LIMIT);
  ASSERT_TRUE(added);
  std::string prefix = fmt::format("ADD planemux test._adsb._tcp.local.|{}|planemux|", port);
  ASSERT_EQ(added->rfind(prefix, 0), 0u) << *added;
  std::string addresses = added->substr(prefix.size());
  // One address is enough, because the browser may report the service before it has heard from
  // both links.
  EXPECT_TRUE(addresses.find("10.231.0.1") != std::string::npos || addresses.find("10.231.1.1") != std::string::npos)
      << *added;

  {
    // The listening socket takes connections on every local address, advertised or not.
    EnterNetworkNamespace inA(namespaces->nameA());
    for (const char* address : {"10.231.0.1", "10.231.1.1", "10.231.5.1", "127.0.0.1"}) {
      auto app = BonjourApp::connect(address, port);
      ASSERT_TRUE(app) << address;
      app->send({'Z', 0, 0});
      EXPECT_TRUE(app->gzipAnswer()) << address;
    }
  }

  // Called from outside the namespace: the sockets keep belonging to the one in which they were
  // created, so the withdrawal still reaches the browser.
  EXPECT_TRUE(output.Stop());
  auto removed = browser->waitForLine("REMOVE ", BROWSE_LIMIT);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "REMOVE planemux test._adsb._tcp.local.");
}

TEST_F(BonjourOutputTest, OnlyLoopbackUpRegistersTheLocalHostNamesAddress) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  // Takes away the usable interface, so that the registration has to fall back on the address of
  // the local host name.
  ASSERT_TRUE(namespaces->ipInA("link set pmveth-a down"));
  configure("", port);
  {
    EnterNetworkNamespace inA(namespaces->nameA());
    ASSERT_TRUE(output.Start());
  }
  // Built in the same form as for a host given by name: the name, a slash and the address it
  // resolves to.
  std::string local = hostName() + "/" + resolveIpv4Address(hostName()).address;
  EXPECT_EQ(console.lines(), std::vector<std::string>{registeredLine(local)});
  EXPECT_TRUE(output.Stop());
}

TEST_F(BonjourOutputTest, HostThatDoesNotResolveStillServesTheApps) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  addRecentAircraft(3);
  // Names under .invalid are reserved and do not resolve.
  configure("no-such-host.invalid", port);
  // No name server is reachable from the namespace, so the lookup never leaves the machine.
  EnterNetworkNamespace inA(namespaces->nameA());
  ASSERT_TRUE(output.Start());
  EXPECT_EQ(console.lines(), std::vector<std::string>{partialLine()});
  auto app = BonjourApp::connect("10.231.0.1", port);
  ASSERT_TRUE(app);
  app->send({4, 0, 0});
  auto answer = app->gzipAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(Json::parse(*answer).size(), 3u);
  // As with a refused registration, the result is false because there was no responder to close;
  // the app is disconnected all the same.
  EXPECT_FALSE(output.Stop());
  EXPECT_EQ(count("Bonjour app disconnected"), 1u);
}

}  // namespace
}  // namespace planemux
