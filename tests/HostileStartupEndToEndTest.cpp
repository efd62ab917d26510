// The built binary started in ways that once crashed it or touched the file system beyond its
// own files: a configuration nested tens of thousands deep, a debug log in a missing directory,
// more threads than the system gives.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/Sanitizers.h"
#include "helpers/TempDirectory.h"

namespace planemux {
namespace {

using testing::RunningProgram;
using testing::TempDirectory;

class HostileStartupEndToEndTest : public ::testing::Test {
 protected:
  std::unique_ptr<RunningProgram> run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), PLANEMUX_BINARY);
    auto program = std::make_unique<RunningProgram>(arguments, dir.path().string(), RunningProgram::Input::Pipe);
    program->endInput();
    return program;
  }

  // Runs the binary as a user of its own (the limit does not bind root) allowed `tasks` threads
  // in all.
  std::unique_ptr<RunningProgram> runWithThreadLimit(int tasks, std::vector<std::string> arguments) {
    ::chmod(dir.path().c_str(), 0777);
    const std::string user = std::to_string(40000 + ::getpid() % 20000);
    std::vector<std::string> command{"/usr/bin/prlimit", "--nproc=" + std::to_string(tasks),
                                     "/usr/bin/setpriv", "--reuid=" + user,
                                     "--regid=" + user,  "--clear-groups"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto program = std::make_unique<RunningProgram>(command, dir.path().string(), RunningProgram::Input::Pipe);
    program->endInput();
    return program;
  }
  // One rtl_tcp input "dongle" whose server is down.
  void writeDongleConfiguration() {
    dir.write("c.json",
              fmt::format(R"({{"input": [{{"type": "rtl_tcp", "name": "dongle", "host": "127.0.0.1", "port": {}}}],
    "output": []}})",
                          testing::freePort()));
  }
  static bool canLimitThreads() {
    return ::geteuid() == 0 && std::filesystem::exists("/usr/bin/prlimit") &&
           std::filesystem::exists("/usr/bin/setpriv");
  }

  TempDirectory dir;
};

// Not under the last key, so the whole tree is read and kept.
TEST_F(HostileStartupEndToEndTest, ConfigurationNestedFiftyThousandDeepIsInvalidNotACrash) {
  constexpr std::size_t LEVELS = 50000;
  dir.write("c.json",
            "{\"deep\":" + std::string(LEVELS, '[') + std::string(LEVELS, ']') + ",\"input\":[],\"output\":[]}");
  auto planemux = run({"c.json"});
  ASSERT_EQ(planemux->wait(), 1) << planemux->output();
  EXPECT_TRUE(planemux->output().ends_with("DONE!")) << planemux->output();
  EXPECT_EQ(dir.read("adsb_log.err"),
            "planemux::InvalidJsonError: the configuration is nested deeper than 512 levels\n");
}

TEST_F(HostileStartupEndToEndTest, DebugLogInAMissingDirectoryIsALoggerFailureAndCreatesNothing) {
  const std::filesystem::path missing = dir.path() / "nonexistent";
  const std::string logFile = (missing / "dir" / "x.log").string();
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
    "output": []}})",
                                  testing::freePort()));
  auto planemux = run({"-Dlogfile.name=" + logFile, "c.json"});
  ASSERT_TRUE(planemux->waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
      << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  EXPECT_NE(planemux->output().find("Logger exception: Failed opening file " + logFile +
                                    " for writing: No such file or directory\n"),
            std::string::npos)
      << planemux->output();
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// More processing threads than a limit of 40 allows: the input's start fails and takes its
// threads back; everything else runs, and the run ends in order.
TEST_F(HostileStartupEndToEndTest, TooManyProcessingThreadsFailTheInputsStartOnly) {
  if (!canLimitThreads()) GTEST_SKIP() << "needs root, prlimit and setpriv";
  writeDongleConfiguration();
  auto planemux = runWithThreadLimit(40, {PLANEMUX_BINARY, "-Dprocessing.threads=100000", "c.json"});
  ASSERT_TRUE(planemux->waitForOutput("dongle started: ERROR\n")) << planemux->output();
  ASSERT_TRUE(planemux->waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
      << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  EXPECT_NE(planemux->output().find("Shutdown hook activated...\n"), std::string::npos) << planemux->output();
  EXPECT_NE(dir.read("adsb_log.err").find("Resource temporarily unavailable"), std::string::npos);
  EXPECT_EQ(dir.read("adsb_log.err").find("terminate"), std::string::npos);
}

// 100,000 processing threads asked for, with room for a few hundred: the input starts with the
// bound, and the run ends in order with every one of them stopped.
TEST_F(HostileStartupEndToEndTest, AnAbsurdProcessingThreadCountStartsTheInputWithTheBound) {
  if (!canLimitThreads()) GTEST_SKIP() << "needs root, prlimit and setpriv";
  writeDongleConfiguration();
  auto planemux = runWithThreadLimit(300, {PLANEMUX_BINARY, "-Dprocessing.threads=100000", "c.json"});
  ASSERT_TRUE(planemux->waitForOutput("Console not found, use 'kill -9 pid' command to shutdown\n"))
      << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  const std::string output = planemux->output();
  EXPECT_NE(output.find("Can't extract processing.threads: 100000 is above 64\n"), std::string::npos) << output;
  EXPECT_NE(output.find("dongle started: OK\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Shutdown hook activated...\n"), std::string::npos) << output;
  EXPECT_NE(output.find("[STOP] Processing thread 63 for rtl_tcp has been finished\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("[STOP] Processing thread 64 "), std::string::npos) << output;
}

// No thread at all beyond the main one: the termination handler cannot be made.
TEST_F(HostileStartupEndToEndTest, NoThreadForTheTerminationHandlerIsAStartupFailure) {
  if (!canLimitThreads()) GTEST_SKIP() << "needs root, prlimit and setpriv";
  if (testing::THREAD_SANITIZER || testing::ADDRESS_SANITIZER) {
    GTEST_SKIP() << "the sanitizers' runtimes need threads of their own";
  }
  dir.write("c.json", R"({"input": [], "output": []})");
  auto planemux = runWithThreadLimit(1, {PLANEMUX_BINARY, "c.json"});
  ASSERT_EQ(planemux->wait(), 1) << planemux->output();
  EXPECT_TRUE(
      planemux->output().ends_with("Running in background...\nStopping input Feed Information...\n"
                                   "Feed Information stopped: OK\nStart-up failed: Resource temporarily unavailable\n"))
      << planemux->output();
  EXPECT_EQ(dir.read("adsb_log.err").find("terminate"), std::string::npos);
}

}  // namespace
}  // namespace planemux
