// The built binary with one input of each network kind, from a configuration file.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "helpers/FeedServer.h"
#include "helpers/FreePort.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "platform/TcpConnection.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

// Runs the program as a user would, in a terminal, and judges it by its output, its exit code and
// its error file.
TEST(FeedsEndToEnd, EveryNetworkKindIsBuiltStartedAndStopped) {
  testing::TempDirectory dir;
  testing::FeedServer beastServer, textServer;
  // Nothing listens on downPort, so the sbs_tcp input meets a refused connection while the other
  // three work.
  std::uint16_t avrPort = testing::freePort(), downPort = testing::freePort();
  // Doubled braces are literal ones for fmt, and the ports must follow the order of the inputs.
  // The upper-case BEAST_TCP shows that case does not matter; its stop line below reads beast_tcp.
  dir.write("c.json", fmt::format(R"({{"input": [
      {{"type": "avr", "name": "apps", "host": "127.0.0.1", "port": {}}},
      {{"type": "BEAST_TCP", "name": "beast", "host": "127.0.0.1", "port": {}, "color": "red"}},
      {{"type": "sbs_tcp", "name": "binary", "host": "127.0.0.1", "port": {}}},
      {{"type": "sbs3_tcp", "name": "text", "host": "127.0.0.1", "port": {}}}], "output": []}})",
                                  avrPort, beastServer.port(), downPort, textServer.port()));
  // The temporary directory is the working directory, so c.json is found there and adsb_log.err is
  // written there.
  testing::RunningProgram planemux({PLANEMUX_BINARY, "c.json"}, dir.path().string(),
                                   testing::RunningProgram::Input::Terminal);
  ASSERT_TRUE(planemux.waitForOutput(fmt::format("AVRTcpInput registered for /127.0.0.1 port {}\n", avrPort)));
  EXPECT_TRUE(beastServer.waitForConnections(1));
  EXPECT_TRUE(textServer.waitForConnections(1));
  TcpConnection app;
  for (int attempt = 0; attempt < 300 && !app.isOpen(); ++attempt) {
    try {
      app.connect("127.0.0.1", avrPort);
    } catch (const std::exception&) {
      std::this_thread::sleep_for(10ms);
    }
  }
  // The app must be known to the program before it is stopped, or its disconnect line could be
  // absent.
  ASSERT_TRUE(planemux.waitForOutput("AVR app connected\n"));
  // This typed line ends the program, which then has to exit with 0.
  planemux.type("adsb\n");
  ASSERT_EQ(planemux.wait(), 0);
  std::string output = planemux.output();
  // Each line must occur somewhere; their order is not checked.
  for (const char* line :
       {"[BeastBinary] Logger disabled, try -Dlogfile.name=planemux.log to activate\n",
        "[SBSBinary] Logger disabled, try -Dlogfile.name=planemux.log to activate\n",
        "[SBSText] Logger disabled, try -Dlogfile.name=planemux.log to activate\n",
        "[AVRText] Logger disabled, try -Dlogfile.name=planemux.log to activate\n",
        "[STOP] Thread for avr has been finished\n", "AVR app disconnected\n",
        "[STOP] Thread for beast_tcp has been finished\n", "[STOP] Thread for sbs_tcp has been finished\n",
        "[STOP] Thread for sbs3_tcp has been finished\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << output;
  }
  // sbs_tcp's failed first connection is reported, and its reader runs on until the stop.
  EXPECT_NE(dir.read("adsb_log.err").find("Connection refused"), std::string::npos);
}

}  // namespace
}  // namespace planemux
