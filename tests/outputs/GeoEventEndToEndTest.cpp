// The built binary with an avr input and a geo trigger whose command writes far more than is shown.
#include <signal.h>
#include <sys/types.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"

namespace planemux {
namespace {

using testing::BonjourApp;
using testing::RunningProgram;
using testing::TempDirectory;

// An even/odd airborne position pair: 40621D at 38000 ft, 52.26578 N 3.93891 E.
const std::string POSITION_PAIR = "*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n";

// The peak resident size of a process, in bytes.
std::int64_t peakResidentBytes(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return -1;
}

class GeoEventEndToEndTest : public ::testing::Test {
 protected:
  // Runs planemux with a trigger around the position pair's aircraft.
  void start(const std::string& command) {
    dir.write("c.json",
              fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1", "port": {}}}],
  "output": [{{"type": "geoevent", "name": "chatty", "latitude": "52.26", "longitude": "3.94", "radius": "1",
               "min_altitude": "30000", "max_altitude": "40000", "command": "{}"}}]}})",
                          avrPort, command));
    planemux = std::make_unique<RunningProgram>(std::vector<std::string>{PLANEMUX_BINARY, "c.json"},
                                                dir.path().string(), RunningProgram::Input::Pipe);
    planemux->endInput();
    ASSERT_TRUE(planemux->waitForOutput("chatty started: OK\n")) << planemux->output();
  }
  void trigger() {
    feeder = BonjourApp::connect("127.0.0.1", avrPort);
    ASSERT_TRUE(feeder);
    feeder->send(POSITION_PAIR);
  }
  void stop() {
    planemux->signal(SIGTERM);
    ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  }

  TempDirectory dir;
  std::uint16_t avrPort = testing::freePort();
  std::unique_ptr<RunningProgram> planemux;
  std::unique_ptr<BonjourApp> feeder;
};

// Of each stream the first 64 KiB are printed (a line cut there shows as it was cut), then how
// much more there was.
TEST_F(GeoEventEndToEndTest, OutputBeyondTheFirst64KiBOfEachStreamIsCountedNotShown) {
  ASSERT_NO_FATAL_FAILURE(start("/bin/sh -c yes {icao24} | head -c 1000000; yes err | head -c 100000 >&2"));
  ASSERT_NO_FATAL_FAILURE(trigger());
  const std::string command = "/bin/sh -c yes 40621D | head -c 1000000; yes err | head -c 100000 >&2";
  ASSERT_TRUE(planemux->waitForOutput("Ran command " + command + "\n")) << planemux->output().substr(0, 2000);
  std::string expected;
  for (int line = 0; line < 65536 / 7; ++line) expected += "40621D\n";
  expected += "40\nDropped 934464 more bytes of standard output of command " + command + "\n";
  for (int line = 0; line < 65536 / 4; ++line) expected += "err\n";
  expected += "Dropped 34464 more bytes of standard error of command " + command + "\n";
  expected += "Ran command " + command + "\n";
  std::string output = planemux->output();
  EXPECT_NE(output.find("\n" + expected), std::string::npos) << output.substr(0, 2000);
  stop();
}

// 256 MiB written in one go: read away as it comes, so the program's memory does not follow it.
TEST_F(GeoEventEndToEndTest, ACommandThatWritesWithoutPauseLeavesTheMemoryAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start("/bin/sh -c yes {icao24} | head -c 268435456"));
  const std::int64_t before = peakResidentBytes(planemux->pid());
  ASSERT_GT(before, 0);
  ASSERT_NO_FATAL_FAILURE(trigger());
  ASSERT_TRUE(planemux->waitForOutput("Ran command /bin/sh -c yes 40621D | head -c 268435456\n"))
      << planemux->output().substr(0, 2000);
  EXPECT_NE(planemux->output().find("Dropped 268369920 more bytes of standard output of command"), std::string::npos);
  const std::int64_t after = peakResidentBytes(planemux->pid());
  EXPECT_LT(after - before, 64 << 20) << "peak resident size " << before << " bytes before, " << after << " after";
  stop();
}

}  // namespace
}  // namespace planemux
