// The built binary with an avr input and posting outputs whose endpoint answers late or never:
// the read time-out of posts and polls, and a shutdown that abandons the posts in flight.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "helpers/FreePort.h"
#include "helpers/HttpPeer.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "outputs/BonjourApp.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::HttpPeer;
using testing::RunningProgram;
using testing::TempDirectory;

// An even/odd airborne position pair: 40621D at 38000 ft, 52.26578 N 3.93891 E.
constexpr const char* POSITION_PAIR = "*8D40621D58C382D690C8AC2863A7;\n*8D40621D58C386435CC412692AD6;\n";

// Tests hold the returned program in a local variable, so it is destroyed before the fixture's
// directory, which is its working directory.
class PostingEndToEndTest : public ::testing::Test {
 protected:
  // Runs planemux with the avr input and these output entries, and feeds it one aircraft.
  std::unique_ptr<RunningProgram> runWithAnAircraft(const std::string& inputs, const std::string& outputs) {
    // The inputs text is pasted straight after the avr entry, so it must be empty or begin with a
    // comma; the outputs text stands alone in its brackets and needs commas only between entries.
    // Doubled braces are how fmt writes a literal brace.
    dir.write("c.json", fmt::format(R"({{"input": [{{"type": "avr", "name": "avr in", "host": "127.0.0.1",
                                                    "port": {}}}{}], "output": [{}]}})",
                                    avrPort, inputs, outputs));
    auto planemux = std::make_unique<RunningProgram>(std::vector<std::string>{PLANEMUX_BINARY, "c.json"},
                                                     dir.path().string(), RunningProgram::Input::Pipe);
    // If the ready line never comes, the program is returned without being fed, and the caller's
    // next assertion fails and prints its output.
    if (!planemux->waitForOutput("Running in background...\n")) return planemux;
    if (auto feeder = BonjourApp::connect("127.0.0.1", avrPort)) feeder->send(POSITION_PAIR);
    return planemux;
  }

  TempDirectory dir;
  std::uint16_t avrPort = testing::freePort();
};

// A posting output that tries every second; Elasticsearch takes a bare host and its own path.
std::string postingEntry(const std::string& type, const std::string& name, std::uint16_t port,
                         const std::string& path) {
  const char* host = type == "elasticsearch" ? "127.0.0.1" : "http://127.0.0.1";
  return fmt::format(R"({{"type": "{}", "name": "{}", "host": "{}", "port": {}, "url": "{}", "interval": "0"}})", type,
                     name, host, port, path);
}

// The name identifies one entry, while the thread name belongs to the type: events1 and events2
// both stop a thread called rest.
struct PostingOutput {
  const char* type;
  const char* name;
  const char* threadName;  // in its stop line
};

TEST_F(PostingEndToEndTest, AtShutdownEveryStalledPostIsAbandonedAtOnce) {
  HttpPeer peer(R"({"/": {"stall": 60}})");
  const PostingOutput posting[] = {{"realtime", "snap1", "RealtimeOutput"},
                                   {"realtime", "snap2", "RealtimeOutput"},
                                   {"rest", "events1", "rest"},
                                   {"rest", "events2", "rest"},
                                   {"elasticsearch", "search", "ElasticSearchOutput"}};
  std::string outputs;
  for (const PostingOutput& output : posting) {
    if (!outputs.empty()) outputs += ",";
    outputs += postingEntry(output.type, output.name, peer.port(), output.name);
  }
  auto planemux = runWithAnAircraft("", outputs);
  // Waiting for five requests puts a stalled post in flight for every entry before the signal is
  // sent. The 5 must match the number of entries in the posting array.
  for (int post = 0; post < 5; ++post) ASSERT_TRUE(peer.nextRequest()) << "post " << post << planemux->output();

  const auto asked = std::chrono::steady_clock::now();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  // Waiting out a 5 s read time-out for five outputs in turn would take 25 s, so even one full
  // time-out breaks this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "not a wait of 5 s for each";
  const std::string output = planemux->output();
  for (const PostingOutput& stopped : posting) {
    // The four lines must follow each other directly: stopping, the failed post, the finished
    // thread, the result. This also shows that another output's lines do not fall in between. {0}
    // is the entry name and {1} the thread name.
    const std::regex lines(fmt::format(R"(Stopping output {0}\.\.\.\n{0} POST Content-Length=\d+ : ERROR\n)"
                                       R"(\[STOP\] Thread for {1} has been finished\n{0} stopped: OK\n)",
                                       stopped.name, stopped.threadName));
    EXPECT_TRUE(std::regex_search(output, lines)) << stopped.name << "\n" << output;
  }
}

TEST_F(PostingEndToEndTest, AReplySilentForFiveSecondsFailsThePostAndThePoll) {
  // The 7 s delay lies beyond the 5 s read time-out, yet is short enough that a client without the
  // time-out would get its reply within the 10 s wait below.
  HttpPeer peer(R"({"/late": {"delay": 7, "body": "late"}})");
  const std::string poll = fmt::format(R"(, {{"type": "opensky", "name": "sky", "host": "{}/late",
                                         "latitude": "52.3", "longitude": "4.8", "interval": "60"}})",
                                       peer.baseUrl());
  auto planemux = runWithAnAircraft(poll, postingEntry("realtime", "snap", peer.port(), "late"));
  std::optional<testing::RecordedRequest> post;
  // The poll and the post go to the same peer and may arrive in either order, so up to two
  // requests are taken until the POST is found. The poll's interval of 60 keeps a second poll from
  // using up a turn.
  for (int request = 0; request < 2 && !post; ++request) {
    auto seen = peer.nextRequest();
    ASSERT_TRUE(seen) << planemux->output();
    if (seen->method == "POST") post = seen;
  }
  ASSERT_TRUE(post);
  // Measured from when the test sees the request, slightly after the program began waiting, which
  // is why the lower bound is 4.5 s and not 5 s.
  const auto posted = std::chrono::steady_clock::now();
  // The failure line carries the length of the body, so it is matched to the very post the peer
  // recorded.
  const std::string failed = fmt::format("snap POST Content-Length={} : ERROR\n", post->body.size());
  ASSERT_TRUE(planemux->waitForOutput(failed, 10s)) << planemux->output();
  const auto took = std::chrono::steady_clock::now() - posted;
  // The lower bound rules out a post that failed straight away; the upper one rules out a failure
  // caused by the late reply itself.
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 6500ms) << "the reply came after 7 s";
  EXPECT_EQ(planemux->output().find("snap POST Content-Length=" + std::to_string(post->body.size()) + " : OK"),
            std::string::npos);
  // The poll went out at start-up, before the post: its time-out has passed too.
  EXPECT_EQ(planemux->output().find("Sending 'GET' request"), std::string::npos) << planemux->output();
  EXPECT_NE(dir.read("adsb_log.err").find("Read timed out"), std::string::npos) << dir.read("adsb_log.err");
  planemux->signal(SIGTERM);
  EXPECT_EQ(planemux->wait(), 0);
}

}  // namespace
}  // namespace planemux
