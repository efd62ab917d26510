// The built binary with its two HTTP services, the KML service and the smart-watch endpoint,
// under peers that hold connections without finishing a request, or that go away early: others
// are still answered at once, and nothing a peer does is written to the error log.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helpers/CaseName.h"
#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/SlowClients.h"
#include "helpers/TempDirectory.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::loopbackSources;
using testing::requestFrom;
using testing::RunningProgram;
using testing::SlowClients;
using testing::TempDirectory;

constexpr int SLOW_CLIENTS = 2000;  // per service
// Beside the clients: the test's own descriptors, and room for the service to size its limits.
constexpr rlim_t OPEN_FILES = 20000;

std::size_t openDescriptors(pid_t pid) {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

bool answered(const std::optional<std::string>& reply) { return reply && reply->rfind("HTTP/1.1 200", 0) == 0; }

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: planemux\r\n\r\n"; }

class SlowClientsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < OPEN_FILES) GTEST_SKIP() << "open-file limit too low";
    // The service inherits it.
    limit.rlim_cur = OPEN_FILES;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    dir.write("c.json", fmt::format(R"({{"input": [], "output": [{{"type": "kml", "name": "map", "port": {}}},
      {{"type": "smartwatch", "name": "watch", "port": {}}}]}})",
                                    kmlPort, watchPort));
    planemux = std::make_unique<RunningProgram>(std::vector<std::string>{PLANEMUX_BINARY, "c.json"},
                                                dir.path().string(), RunningProgram::Input::Pipe);
    planemux->endInput();
    ASSERT_TRUE(planemux->waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
        << planemux->output();
  }

  // Stops the service and answers what it wrote to its error log.
  std::string stopAndReadErrorLog() {
    planemux->signal(SIGTERM);
    EXPECT_EQ(planemux->wait(), 0) << planemux->output();
    return dir.read("adsb_log.err");
  }

  TempDirectory dir;
  std::uint16_t kmlPort = testing::freePort(), watchPort = testing::freePort();
  std::unique_ptr<RunningProgram> planemux;
};

struct CrowdCase {
  const char* name;
  int sources;  // the slow clients' addresses
};

class SlowCrowdEndToEndTest : public SlowClientsEndToEndTest, public ::testing::WithParamInterface<CrowdCase> {};

TEST_P(SlowCrowdEndToEndTest, ANewRequestIsAnsweredAtOnceWhileSlowClientsHoldTheirConnections) {
  const std::size_t idle = openDescriptors(planemux->pid());
  const auto sources = loopbackSources(GetParam().sources);
  SlowClients onMap(kmlPort, SLOW_CLIENTS, sources), onWatch(watchPort, SLOW_CLIENTS, sources);
  ASSERT_EQ(onMap.size() + onWatch.size(), 2u * SLOW_CLIENTS);
  // Every client the services keep is taken before the new requests come.
  const std::size_t kept = std::min<std::size_t>(onMap.size(), 32u * sources.size()) +
                           std::min<std::size_t>(onWatch.size(), 32u * sources.size());
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (openDescriptors(planemux->pid()) < idle + kept && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_GE(openDescriptors(planemux->pid()), idle + kept) << planemux->output();

  for (const auto& [port, target] : {std::pair{kmlPort, "/kml"}, std::pair{watchPort, "/a"}}) {
    const auto asked = std::chrono::steady_clock::now();
    const auto reply = requestFrom("127.0.0.1", port, get(target), 5s);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_TRUE(answered(reply)) << target << " after " << waited.count() << " ms: " << reply.value_or("(none)");
  }
}

INSTANTIATE_TEST_SUITE_P(Crowds, SlowCrowdEndToEndTest,
                         ::testing::Values(CrowdCase{"FromManyAddresses", 100}, CrowdCase{"FromOneAddress", 1}),
                         testing::CaseName());

// Ways a peer leaves before its exchange is done.
enum class Leaving { BeforeTheRequestEnds, BeforeReadingTheAnswer, OverItsAddressShare };

struct LeavingCase {
  const char* name;
  Leaving leaving;
};

class EarlyCloseEndToEndTest : public SlowClientsEndToEndTest, public ::testing::WithParamInterface<LeavingCase> {};

// A reset rather than an orderly close: the service may still be writing its answer.
void resetAfterRequest(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(fd);
}

TEST_P(EarlyCloseEndToEndTest, PeersThatLeaveEarlyWriteNothingToTheErrorLog) {
  constexpr int PEERS = 200;
  for (const auto& [port, target] : {std::pair{kmlPort, "/kml"}, std::pair{watchPort, "/a"}}) {
    switch (GetParam().leaving) {
      case Leaving::BeforeTheRequestEnds: SlowClients(port, PEERS, loopbackSources(PEERS)).leave(); break;
      case Leaving::BeforeReadingTheAnswer:
        for (int i = 0; i < PEERS; ++i) resetAfterRequest(port, get(target));
        break;
      case Leaving::OverItsAddressShare: {
        SlowClients greedy(port, PEERS, loopbackSources(1));
        EXPECT_TRUE(greedy.waitUntilOpen(PEERS / 2, 10s)) << greedy.open() << " still open";
        break;
      }
    }
    // Served after the early ones: those have been dealt with.
    EXPECT_TRUE(answered(requestFrom("127.0.0.1", port, get(target), 10s))) << target;
  }
  EXPECT_EQ(stopAndReadErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Leavings, EarlyCloseEndToEndTest,
                         ::testing::Values(LeavingCase{"BeforeTheRequestEnds", Leaving::BeforeTheRequestEnds},
                                           LeavingCase{"BeforeReadingTheAnswer", Leaving::BeforeReadingTheAnswer},
                                           LeavingCase{"OverItsAddressShare", Leaving::OverItsAddressShare}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux
