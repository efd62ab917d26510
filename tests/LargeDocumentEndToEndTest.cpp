// The built binary given large documents: a configuration of hundreds of thousands of objects,
// and a web-API answer of hundreds of thousands of aircraft with SIGTERM arriving while it is
// decoded.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helpers/HttpPeer.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "support/Json.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::HttpPeer;
using testing::RunningProgram;
using testing::TempDirectory;

constexpr const char* BACKGROUND_LINE = "Console not found, use 'kill -9 pid' command to shutdown\n";

// Each object closed once cost a walk over the objects before it: a megabyte of them took a minute.
TEST(LargeDocumentEndToEndTest, AConfigurationOfAMegabyteOfEmptyObjectsStartsInSeconds) {
  TempDirectory dir;
  std::string objects = "{}";
  while (objects.size() < (1u << 20)) objects += ",{}";
  dir.write("c.json", R"({"input": [], "output": [], "saved": [)" + objects + "]}");
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput(BACKGROUND_LINE, 20s)) << planemux.output();
  planemux.signal(SIGTERM);
  EXPECT_EQ(planemux.wait(), 0) << planemux.output();
}

std::string openSkyAnswer(int rows) {
  std::string text = R"({"time":1700000000,"states":[)";
  for (int k = 0; k < rows; ++k) {
    if (k > 0) text += ',';
    text += fmt::format(R"(["{:06x}","CS{:04d}  ","Netherlands",1700000000,1700000001,4.5,52.1,3000.0,false,120.0,)"
                        R"(90.5,-1.5,null,3100.0,"1000",false,0])",
                        0x100000 + k, k % 10000);
  }
  return text + "]}";
}

// Shutdown waits for the poller, which once went on with the whole answer before it looked at
// the stop.
TEST(LargeDocumentEndToEndTest, SigtermWhileAnAnswerIsDecodedStopsThePollerWithinASecond) {
  TempDirectory dir;
  const std::string answer = openSkyAnswer(300000);
  dir.write("answer.json", answer);
  HttpPeer peer(writeJson(Json{{"/", Json{{"status", 200}, {"body_file", dir.file("answer.json")}}}}));
  dir.write("c.json", fmt::format(R"({{"input": [{{"type": "opensky", "name": "sky", "host": "{}"}}], "output": []}})",
                                  peer.baseUrl()));
  RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(), RunningProgram::Input::Pipe);
  planemux.endInput();
  ASSERT_TRUE(planemux.waitForOutput(fmt::format("Response code: 200 Length: {}\n", answer.size())))
      << planemux.output();
  const auto signalled = std::chrono::steady_clock::now();
  planemux.signal(SIGTERM);
  ASSERT_TRUE(planemux.waitForOutput("[STOP] Thread for opensky has been finished\n")) << planemux.output();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
  EXPECT_EQ(planemux.wait(), 0) << planemux.output();
}

}  // namespace
}  // namespace planemux
