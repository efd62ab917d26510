// The built binary started in ways that once crashed it or touched the file system beyond its
// own files: a configuration nested tens of thousands deep, a debug log in a missing directory.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/FeedServer.h"
#include "helpers/RunningProgram.h"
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

  TempDirectory dir;
};

// Not under the last key, so the whole tree is read and kept.
TEST_F(HostileStartupEndToEndTest, ConfigurationNestedFiftyThousandDeepIsInvalidNotACrash) {
  constexpr std::size_t LEVELS = 50000;
  dir.write("c.json", "{\"deep\":" + std::string(LEVELS, '[') + std::string(LEVELS, ']') + ",\"input\":[],\"output\":[]}");
  auto planemux = run({"c.json"});
  ASSERT_EQ(planemux->wait(), 1) << planemux->output();
  EXPECT_TRUE(planemux->output().ends_with("DONE!")) << planemux->output();
  EXPECT_EQ(dir.read("adsb_log.err"), "planemux::InvalidJsonError: the configuration is nested deeper than 512 levels\n");
}

TEST_F(HostileStartupEndToEndTest, DebugLogInAMissingDirectoryIsALoggerFailureAndCreatesNothing) {
  const std::filesystem::path missing = dir.path() / "nonexistent";
  const std::string logFile = (missing / "dir" / "x.log").string();
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
    "output": []}})",
                                  testing::freePort()));
  auto planemux = run({"-Dlogfile.name=" + logFile, "c.json"});
  ASSERT_TRUE(planemux->waitForOutput("Running in background...\n")) << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  EXPECT_NE(planemux->output().find("Logger exception: Failed opening file " + logFile +
                                    " for writing: No such file or directory\n"),
            std::string::npos)
      << planemux->output();
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace planemux
