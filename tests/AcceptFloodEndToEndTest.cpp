// The built binary under a lowered open-file limit, flooded with idle connections on one of its
// listeners until accept fails for want of descriptors: once the flood is gone the listener
// serves again, and the process is back to its idle descriptors and threads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/Sanitizers.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

constexpr int FLOOD = 1500;
constexpr const char* OPEN_FILES = "--nofile=256:256";

std::size_t entries(const std::filesystem::path& directory) {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(directory, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Sockets connecting to 127.0.0.1:port without waiting: those beyond the listener's backlog stay
// half-open, as apps do whose connections the service cannot take.
class Flood {
 public:
  Flood(std::uint16_t port, int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fds_.push_back(fd);
    }
  }
  ~Flood() { leave(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  std::size_t size() const { return fds_.size(); }
  void leave() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

struct FloodCase {
  const char* name;
  const char* service;   // the listener's word in its line
  const char* typeWord;  // in its accept thread's stop line
  bool appService;       // the app service, or else the AVR input
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class AcceptFloodEndToEndTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    // Under the thread sanitizer, loaded, one connection thread was seen to outlive the wait.
    if (testing::THREAD_SANITIZER) GTEST_SKIP() << "runs in the release build";
    // That build also checks dynamic types, and the check probes memory through a pipe: with no
    // descriptor left every probe fails and it reports a fault where there is none.
    if (testing::ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
    // The test itself holds every connection of the flood.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < FLOOD + 256) GTEST_SKIP() << "open-file limit too low";
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit (util-linux) is missing";
  }

  // Polls until neither count is above the idle one.
  bool backToIdle(pid_t pid, std::size_t fds, std::size_t tasks) {
    auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (entries(proc / "fd") > fds || entries(proc / "task") > tasks) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
};

TEST_P(AcceptFloodEndToEndTest, ServesAgainOnceTheFloodIsGoneAndReturnsToIdle) {
  const FloodCase& c = GetParam();
  TempDirectory dir;
  std::uint16_t avrPort = testing::freePort(), appPort = testing::freePort();
  // The app service on loopback only, where no DNS-SD advertisement goes out.
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "bonjour", "name": "app service", "host": "127.0.0.1", "port": {}}}]}})",
                                  avrPort, appPort));
  RunningProgram planemux({"/usr/bin/prlimit", OPEN_FILES, PLANEMUX_BINARY, "c.json"}, dir.path().string(),
                          RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
      << planemux.output();
  // Idle: the same counts twice in a row, a moment apart.
  auto proc = std::filesystem::path("/proc") / std::to_string(planemux.pid());
  std::size_t idleFds = 0, idleTasks = 0;
  for (int look = 0; look < 50; ++look) {
    std::this_thread::sleep_for(200ms);
    const std::size_t fds = entries(proc / "fd"), tasks = entries(proc / "task");
    if (fds == idleFds && tasks == idleTasks) break;
    idleFds = fds;
    idleTasks = tasks;
  }
  ASSERT_GT(idleFds, 0u);

  const std::uint16_t port = c.appService ? appPort : avrPort;
  const std::string pausedLine =
      fmt::format("{} cannot accept connections: Too many open files (retrying)\n", c.service);
  {
    Flood flood(port, FLOOD);
    ASSERT_EQ(flood.size(), static_cast<std::size_t>(FLOOD));
    ASSERT_TRUE(planemux.waitForOutput(pausedLine)) << planemux.output();
    // A dozen tries at least while the flood holds every descriptor: still the one line.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(occurrences(planemux.output(), pausedLine), 1u) << "one line per episode, not per try";
  }

  auto app = BonjourApp::connect("127.0.0.1", port, 20s);
  ASSERT_TRUE(app);
  if (c.appService) {
    app->send({'Z', 0, 0});
    EXPECT_TRUE(app->gzipAnswer(nullptr, 20s)) << planemux.output();
  } else {
    app->send("*8D4840D6202CC371C32CE0576098;\n");
    EXPECT_TRUE(planemux.waitForOutput("Added 4840D6")) << planemux.output();
  }
  app.reset();

  EXPECT_TRUE(backToIdle(planemux.pid(), idleFds, idleTasks))
      << entries(proc / "fd") << " descriptors (idle " << idleFds << "), " << entries(proc / "task")
      << " threads (idle " << idleTasks << ")";
  planemux.signal(SIGTERM);
  EXPECT_EQ(planemux.wait(), 0);
  const std::string output = planemux.output();
  // The accept thread ran on until the shutdown.
  EXPECT_GT(output.find(fmt::format("[STOP] Thread for {} has been finished", c.typeWord)),
            output.find("Shutdown hook activated..."))
      << output;
}

INSTANTIATE_TEST_SUITE_P(Listeners, AcceptFloodEndToEndTest,
                         ::testing::Values(FloodCase{"AppService", "Bonjour app service", "bonjour", true},
                                           FloodCase{"AvrInput", "AVR input", "avr", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace planemux
