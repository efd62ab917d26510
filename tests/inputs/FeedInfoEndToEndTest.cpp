// The built binary with a feed-information file and the app service on loopback: what the app is
// shown of files that are too large, of a FIFO, and of a directory that goes and comes back.
#include <signal.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "inputs/FeedInfoLists.h"
#include "outputs/BonjourApp.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

// The app's information answer around a feed-information list.
std::string infoAnswer(const std::string& list) { return R"([{"info":)" + list + "}]"; }
const std::string ONLY_FIXED = infoAnswer(testing::FEED_INFO_ONLY_FIXED);
std::string infoOf(const std::string& items) { return infoAnswer(testing::feedInfoListOf(items)); }

class FeedInfoEndToEndTest : public ::testing::Test {
 protected:
  // Runs planemux with the feed-information file at `path` (relative to the test's directory).
  void start(const std::string& path) {
    dir.write("c.json", fmt::format(R"({{"input": [{{"type": "feed_info", "name": "info", "path": "{}"}}],
  "output": [{{"type": "bonjour", "name": "app service", "host": "127.0.0.1", "port": {}}}]}})",
                                    dir.file(path), appPort));
    planemux = std::make_unique<RunningProgram>(std::vector<std::string>{PLANEMUX_BINARY, "c.json"},
                                                dir.path().string(), RunningProgram::Input::Pipe);
    planemux->endInput();
    ASSERT_TRUE(planemux->waitForOutput("app service started: OK\n")) << planemux->output();
    app = BonjourApp::connect("127.0.0.1", appPort);
    ASSERT_TRUE(app) << planemux->output();
  }
  std::string served() {
    app->send({'Z', 0, 0});
    return app->gzipAnswer().value_or("no answer");
  }
  // Asks until the app is shown `info`.
  bool servesSoon(const std::string& info) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (served() != info) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  void stop() {
    planemux->signal(SIGTERM);
    ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  }
  std::string errorFile() const { return dir.read("adsb_log.err"); }

  TempDirectory dir;
  std::uint16_t appPort = testing::freePort();
  std::unique_ptr<RunningProgram> planemux;
  std::unique_ptr<BonjourApp> app;
};

TEST_F(FeedInfoEndToEndTest, AFileOf64KiBIsShownAndOneByteMoreIsRefused) {
  const std::string longest(64 * 1024, 'x');
  dir.write("feed.txt", longest);
  ASSERT_NO_FATAL_FAILURE(start("feed.txt"));
  EXPECT_EQ(served(), infoOf(R"({"text":")" + longest + R"("})"));
  dir.replace("feed.txt", longest + "\n");
  EXPECT_TRUE(servesSoon(ONLY_FIXED));
  stop();
  EXPECT_EQ(errorFile(), "std::runtime_error: " + dir.file("feed.txt") + ": Larger than 65536 bytes\n");
}

// Opening a FIFO waits for a writer: start-up would never get past the feed information.
TEST_F(FeedInfoEndToEndTest, AFifoAtThePathIsRefusedAndTheStartGoesOn) {
  ASSERT_EQ(::mkfifo(dir.file("feed.txt").c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(start("feed.txt"));
  EXPECT_NE(planemux->output().find("info started: OK\n"), std::string::npos) << planemux->output();
  EXPECT_EQ(served(), ONLY_FIXED);
  stop();
  EXPECT_EQ(errorFile(), "std::runtime_error: " + dir.file("feed.txt") + ": Not a regular file\n");
}

TEST_F(FeedInfoEndToEndTest, ADirectoryDeletedAndCreatedAgainIsWatchedAgain) {
  std::filesystem::create_directory(dir.file("feeds"));
  dir.write("feeds/feed.txt", "Delft\n");
  ASSERT_NO_FATAL_FAILURE(start("feeds/feed.txt"));
  EXPECT_EQ(served(), infoOf(R"({"text":"Delft"})"));
  std::filesystem::remove_all(dir.file("feeds"));
  EXPECT_TRUE(
      planemux->waitForOutput("Watched directory " + dir.file("feeds") + " is gone, waiting for it to come back...\n"))
      << planemux->output();
  EXPECT_EQ(served(), infoAnswer("[]")) << "the file went with its directory";
  std::filesystem::create_directory(dir.file("feeds"));
  EXPECT_TRUE(planemux->waitForOutput("Watched directory " + dir.file("feeds") + " is back, watching it again\n"))
      << planemux->output();
  dir.write("feeds/feed.txt", "Back|||https://example.org/\n");
  EXPECT_TRUE(servesSoon(infoOf(R"({"text":"Back","url":"https://example.org/"})")));
  stop();
}

}  // namespace
}  // namespace planemux
