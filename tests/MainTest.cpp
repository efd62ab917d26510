#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Main.h"
#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "platform/ConsoleInput.h"
#include "support/Properties.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::TempDirectory;
using Lines = std::vector<std::string>;

// A component whose entry says how it behaves: "start" or "stop" set to "fail" answers false,
// set to "throw" throws.
template <typename Base>
class FakeComponent : public Base {
 public:
  bool Start() override { return act("start"); }
  bool Stop() override {
    // Counted before act() can fail or throw, so a stop that went wrong is still counted as an
    // attempt.
    ++stops;
    return act("stop");
  }
  int stops = 0;

 private:
  bool act(const std::string& step) {
    const auto action = this->params.text(Setting{step});
    if (!action) return true;
    if (*action == "throw") throw std::runtime_error(step + " went wrong");
    return *action != "fail";
  }
};

// Keeps the two numbers Main hands to the factory, so that the property tests can read them back
// from the built input.
class FakeInput : public FakeComponent<IInput> {
 public:
  FakeInput(std::string_view kind, const InputBuild& build)
      : bufferSize(build.bufferSize), processingThreads(build.processingThreads) {
    // Set in the body because type is a member of a base class and cannot appear in this
    // constructor's initializer list.
    type = kind;
  }
  std::int32_t bufferSize;
  std::int32_t processingThreads;
};

class FakeOutput : public FakeComponent<IOutput> {
 public:
  // Holds a reference only, so the controller has to outlive the output. In the fixture it does,
  // since table is declared before main_.
  FakeOutput(std::string_view kind, IAirplaneController& controller) : controller_(controller) { type = kind; }
  IAirplaneController& getAirportController() override { return controller_; }

 private:
  IAirplaneController& controller_;
};

ComponentKind fakeInputKind(std::string_view type) {
  return {type,
          Side::Input,
          {},
          std::nullopt,
          [type](const InputBuild& build) { return std::make_unique<FakeInput>(type, build); },
          {}};
}

ComponentKind fakeOutputKind(std::string_view type) {
  return {type, Side::Output,
          {},   std::nullopt,
          {},   [type](IAirplaneController& controller) {
            return std::make_shared<FakeOutput>(type, controller); }};
}

const std::vector<ComponentKind> KINDS{fakeInputKind("rtl_tcp"), fakeInputKind("beast_tcp"), fakeInputKind("feed_info"),
                                       fakeOutputKind("bonjour"), fakeOutputKind("kml")};

class MainTest : public ::testing::Test {
 protected:
  // Without this a property set by one test would still be in force in the next one run by the
  // same process.
  void SetUp() override { Properties::clear(); }

  // Builds from the configuration text; the console holds only what Main printed.
  Main& build(const std::string& text, const std::vector<ComponentKind>& kinds = KINDS) {
    main_ = std::make_unique<Main>(table, stats, kinds);
    main_->build(Json::parse(text));
    return *main_;
  }
  FakeInput& input(std::size_t i) { return static_cast<FakeInput&>(*main_->inputList().at(i)); }
  FakeOutput& output(std::size_t i) { return static_cast<FakeOutput&>(*main_->outputList().at(i)); }
  std::vector<std::string> inputNames() {
    std::vector<std::string> names;
    for (const auto& in : main_->inputList()) names.push_back(in->type + ":" + in->displayName());
    return names;
  }

  // The order of these members matters: each of the first three is handed to a later one, and
  // main_ comes last so that it is destroyed before the objects it was given.
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  ConsoleCapture console;  // after the table, so its loading lines are not captured
  std::unique_ptr<Main> main_;
};

TEST_F(MainTest, InputKeysFillTheCommonFieldsIgnoringCase) {
  build(R"({"input": [{"type": "BEAST_TCP", "NAME": "n", "Port": 30005, "Path": "/x", "HOST": "h", "For": "o",
                       "COLOR": "red", "Type": "sbs_tcp", "extra": "e"}], "output": []})");
  FakeInput& in = input(0);
  EXPECT_EQ(in.type, "beast_tcp");
  EXPECT_EQ(in.name, "n");
  EXPECT_EQ(in.port, 30005);
  EXPECT_EQ(in.host, "h");
  EXPECT_EQ(in.linkName, "o");
  EXPECT_EQ(in.color, "red");
  EXPECT_EQ(in.params.values(), (std::map<std::string, std::string>{{"Path", "/x"}, {"extra", "e"}}));
}

// A later null wipes out an earlier value: "name" goes from "first" to absent, and displayName()
// then gives the text "null". A null for a key without a field, here "path", leaves no parameter
// behind.
TEST_F(MainTest, NullIsAnAbsentValueAndTheLastDuplicateWins) {
  build(R"({"input": [{"type": "rtl_tcp", "name": "first", "name": null, "port": null, "for": null, "path": null,
                       "host": "a", "host": "b"}], "output": []})");
  FakeInput& in = input(0);
  EXPECT_EQ(in.name, std::nullopt);
  EXPECT_EQ(in.displayName(), "null");
  EXPECT_EQ(in.port, std::nullopt);
  EXPECT_EQ(in.linkName, std::nullopt);
  EXPECT_EQ(in.host, "b");
  EXPECT_TRUE(in.params.empty());
}

TEST_F(MainTest, OutputEntriesKeepForAndColorAsParameters) {
  build(R"({"input": [], "output": [{"type": "Kml", "Name": "k", "PORT": -1, "for": "x", "color": "c"}]})");
  FakeOutput& out = output(0);
  EXPECT_EQ(out.type, "kml");
  EXPECT_EQ(out.name, "k");
  EXPECT_EQ(out.port, -1);
  EXPECT_EQ(out.params.values(), (std::map<std::string, std::string>{{"color", "c"}, {"for", "x"}}));
  EXPECT_EQ(&out.getAirportController(), &table);
}

// Dropping "avr" and "nothing" closes the gap, so the lists hold 1, 3 and then the automatic
// input, and the outputs start at "bonjour".
TEST_F(MainTest, UnknownKindsAreSkippedSilentlyInFileOrder) {
  build(
      R"({"input": [{"type": "rtl_tcp", "name": "1"}, {"type": "avr", "name": "2"}, {"type": "beast_tcp", "name": "3"}],
            "output": [{"type": "nothing"}, {"type": "bonjour", "name": "b"}, {"type": "kml", "name": "k"}]})");
  EXPECT_EQ(inputNames(), (Lines{"rtl_tcp:1", "beast_tcp:3", "feed_info:Feed Information"}));
  ASSERT_EQ(main_->outputList().size(), 2u);
  EXPECT_EQ(output(0).displayName(), "b");
  EXPECT_EQ(output(1).displayName(), "k");
  EXPECT_EQ(console.text(), "");
}

// The added input carries a type and a name and nothing else.
TEST_F(MainTest, FeedInformationInputIsAddedWhenNoneIsConfigured) {
  build(R"({"input": [], "output": []})");
  ASSERT_EQ(main_->inputList().size(), 1u);
  FakeInput& feed = input(0);
  EXPECT_EQ(feed.type, "feed_info");
  EXPECT_EQ(feed.name, "Feed Information");
  EXPECT_EQ(feed.host, std::nullopt);
  EXPECT_EQ(feed.port, std::nullopt);
  EXPECT_EQ(feed.linkName, std::nullopt);
  EXPECT_EQ(feed.color, std::nullopt);
  EXPECT_TRUE(feed.params.empty());
}

// The type is matched in any case here too. The configured input keeps its place at the front,
// whereas the automatic one is appended at the end.
TEST_F(MainTest, AConfiguredFeedInformationInputIsTheOnlyOne) {
  build(R"({"input": [{"type": "FEED_INFO", "name": "mine", "path": "/tmp/feed"}, {"type": "rtl_tcp", "name": "r"}],
            "output": []})");
  EXPECT_EQ(inputNames(), (Lines{"feed_info:mine", "rtl_tcp:r"}));
}

TEST_F(MainTest, WithoutTheFeedInformationKindNothingIsAdded) {
  const std::vector<ComponentKind> kinds{fakeInputKind("rtl_tcp"), fakeOutputKind("bonjour"), fakeOutputKind("kml")};
  build(R"({"input": [], "output": []})", kinds);
  EXPECT_TRUE(main_->inputList().empty());
}

// One setting of the two properties, with the numbers each input should receive and the complaints
// expected on the console.
struct PropertyCase {
  const char* name;
  std::map<std::string, std::string> properties;
  std::int32_t bufferSize;
  std::int32_t processingThreads;
  std::string entryLines;  // printed once per input entry
};

class MainPropertyTest : public MainTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(MainPropertyTest, AreReadForEveryInputEntry) {
  // Has to come before build(), because the properties are read while the configuration is being
  // built.
  for (const auto& [name, value] : GetParam().properties) Properties::set(name, value);
  build(R"({"input": [{"type": "rtl_tcp"}, {"type": "unknown"}, {"type": "beast_tcp"}], "output": []})");
  // Three entries give three copies of the lines: the entry of unknown kind reads the properties
  // too, although it builds nothing.
  EXPECT_EQ(console.text(), GetParam().entryLines + GetParam().entryLines + GetParam().entryLines);
  // The unknown entry leaves no input, so indexes 0 and 1 are "rtl_tcp" and "beast_tcp".
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(input(i).bufferSize, GetParam().bufferSize);
    EXPECT_EQ(input(i).processingThreads, GetParam().processingThreads);
  }
  // Stays at the default even in the "Set" case, where the configured inputs get 65536.
  EXPECT_EQ(input(2).bufferSize, 131072);  // the automatic feed-information input
}

INSTANTIATE_TEST_SUITE_P(
    Properties, MainPropertyTest,
    ::testing::Values(
        PropertyCase{"Unset", {}, 131072, 3, ""},
        PropertyCase{"Set", {{"buffer.size", "65536"}, {"processing.threads", "+5"}}, 65536, 5, ""},
        PropertyCase{"NotANumber",
                     {{"buffer.size", "abc"}},
                     131072,
                     3,
                     "Can't extract buffer.size: For input string: \"abc\"\n"},
        PropertyCase{"BlanksAreNotDigits",
                     {{"processing.threads", " 4"}},
                     131072,
                     3,
                     "Can't extract processing.threads: For input string: \" 4\"\n"},
        PropertyCase{"Empty", {{"buffer.size", ""}}, 131072, 3, "Can't extract buffer.size: For input string: \"\"\n"},
        PropertyCase{"BeyondInt",
                     {{"buffer.size", "4294967296"}},
                     131072,
                     3,
                     "Can't extract buffer.size: For input string: \"4294967296\"\n"},
        PropertyCase{"BelowOne",
                     {{"buffer.size", "0"}, {"processing.threads", "-2"}},
                     131072,
                     3,
                     "Can't extract buffer.size: 0 is below 1\nCan't extract processing.threads: -2 is below 1\n"},
        PropertyCase{"ThreadsAtTheBound", {{"processing.threads", "64"}}, 131072, 64, ""},
        PropertyCase{"ThreadsAboveTheBoundGiveTheBound",
                     {{"processing.threads", "100000"}},
                     131072,
                     64,
                     "Can't extract processing.threads: 100000 is above 64\n"}),
    testing::CaseName());

TEST_F(MainTest, AWrongShapeBuildsNothing) {
  Properties::set("buffer.size", "abc");
  main_ = std::make_unique<Main>(table, stats, KINDS);
  EXPECT_THROW(main_->build(Json::parse(R"({"input": [{"type": "rtl_tcp"}, {"type": "beast_tcp", "port": "1"}],
                                            "output": []})")),
               ConfigurationError);
  EXPECT_TRUE(main_->inputList().empty());
  EXPECT_EQ(console.text(), "");
}

TEST_F(MainTest, StartLinksInputsAndReportsEveryResult) {
  build(R"({"input": [{"type": "rtl_tcp", "name": "r", "for": "APP"},
                      {"type": "beast_tcp", "name": "b", "for": "app", "start": "fail"},
                      {"type": "beast_tcp", "for": "nobody", "start": "throw"},
                      {"type": "beast_tcp", "name": "e", "for": ""}],
            "output": [{"type": "kml", "name": "App"}, {"type": "kml", "name": "app", "start": "fail"},
                       {"type": "bonjour"}]})");
  main_->startAll();
  EXPECT_EQ(console.lines(),
            (Lines{"[START] Starting input r...", "Linked to App", "r started: OK", "[START] Starting input b...",
                   "Linked to App", "b started: ERROR", "[START] Starting input null...", "null started: ERROR",
                   "[START] Starting input e...", "e started: OK", "[START] Starting input Feed Information...",
                   "Feed Information started: OK", "[START] Starting output App...", "App started: OK",
                   "[START] Starting output app...", "app started: ERROR", "[START] Starting output null...",
                   "null started: OK"}));
  EXPECT_EQ(input(0).linkedOutput, &output(0));
  EXPECT_EQ(input(1).linkedOutput, &output(0));
  EXPECT_EQ(input(2).linkedOutput, nullptr);
  EXPECT_EQ(input(3).linkedOutput, nullptr);
}

TEST_F(MainTest, AnOutputWithoutANameIsNeverLinked) {
  build(R"({"input": [{"type": "rtl_tcp", "name": "r", "for": "null"}], "output": [{"type": "kml"}]})");
  main_->startAll();
  EXPECT_EQ(input(0).linkedOutput, nullptr);
  EXPECT_EQ(console.text().find("Linked"), std::string::npos);
}

// A failing or throwing input is still reported as OK, while an output in the same state gives
// ERROR. Neither keeps the later components from being stopped.
TEST_F(MainTest, ShutdownStopsEverythingOnceAndReportsOutputFailures) {
  build(
      R"({"input": [{"type": "rtl_tcp", "name": "r", "stop": "fail"}, {"type": "feed_info", "name": "f", "stop": "throw"}],
            "output": [{"type": "kml", "name": "k", "stop": "fail"}, {"type": "kml", "name": "t", "stop": "throw"},
                       {"type": "bonjour", "name": "b"}]})");
  main_->Shutdown();
  // The second call must add no lines and stop nothing again; the counters below stay at 1.
  main_->Shutdown();
  EXPECT_EQ(console.lines(), (Lines{"Stopping input r...", "r stopped: OK", "Stopping input f...", "f stopped: OK",
                                    "Stopping output k...", "k stopped: ERROR", "Stopping output t...",
                                    "t stopped: ERROR", "Stopping output b...", "b stopped: OK"}));
  EXPECT_EQ(input(0).stops, 1);
  EXPECT_EQ(output(2).stops, 1);
}

TEST_F(MainTest, ShutdownEndsWithTheLastStatisticsDumpWhenTheyAreOn) {
  TempDirectory dir;
  Properties::set("statfile.name", dir.file("stats.txt"));
  stats.startWithPeriod(dir.file("stats.txt"), std::chrono::hours(1));
  build(R"({"input": [], "output": []})");
  console.clear();
  main_->Shutdown();
  EXPECT_EQ(console.lines(), (Lines{"Stopping input Feed Information...", "Feed Information stopped: OK",
                                    "Dumping stats to " + dir.file("stats.txt")}));
  EXPECT_TRUE(std::filesystem::exists(dir.file("stats.txt")));
}

// Adds a keyboard made from a pipe, for the tests that wait for the stop word.
class StopWordConsoleTest : public MainTest {
 protected:
  // A console that delivers the text, then the end of input.
  ConsoleInput typed(const std::string& text) {
    // The whole text is written before anyone reads it, so it has to fit into the pipe's buffer or
    // the write would block. Closing the write end is what lets the reader meet the end of input
    // after the last line. Only the latest read end is remembered for TearDown(), so call this
    // once per test.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    readFd_ = fds[0];
    return ConsoleInput(readFd_);
  }
  void TearDown() override {
    if (readFd_ >= 0) ::close(readFd_);
  }
  // -1 means that typed() was not called and there is nothing to close.
  int readFd_ = -1;
};

const std::string HINT = "Enter 'adsb' to stop the planemux at any moment";

TEST_F(StopWordConsoleTest, TheStopWordShutsDownAndPrintsDone) {
  build(R"({"input": [{"type": "rtl_tcp", "name": "r"}], "output": []})");
  ConsoleInput keyboard = typed("adsb \n\nAdSb\nadsb\n");
  EXPECT_TRUE(main_->waitForStopWord(keyboard));
  EXPECT_EQ(console.text(), HINT + "\n" + HINT + "\n" + HINT +
                                "\nStopping input r...\nr stopped: OK\n"
                                "Stopping input Feed Information...\nFeed Information stopped: OK\nDONE!");
  EXPECT_EQ(keyboard.readLine(), "adsb");  // nothing read past the stop word
}

TEST_F(StopWordConsoleTest, EndOfInputGivesUpWithoutShuttingDown) {
  build(R"({"input": [], "output": []})");
  ConsoleInput keyboard = typed("hello\n");
  EXPECT_FALSE(main_->waitForStopWord(keyboard));
  EXPECT_EQ(console.lines(), (Lines{HINT, HINT}));
  EXPECT_EQ(input(0).stops, 0);
}

TEST_F(StopWordConsoleTest, AReadFailureIsReportedAndGivesUp) {
  build(R"({"input": [], "output": []})");
  TempDirectory dir;
  int saved = ::dup(STDERR_FILENO);
  int errors = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(errors, STDERR_FILENO);
  int directory = ::open("/", O_RDONLY | O_DIRECTORY);
  ConsoleInput failing(directory);
  bool stopped = main_->waitForStopWord(failing);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(errors);
  ::close(directory);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(console.lines(), (Lines{HINT}));
  EXPECT_EQ(dir.read("err"), "std::system_error: console read: Is a directory\n");
}

class BackgroundRunTest : public MainTest, public ::testing::WithParamInterface<int> {};

TEST_P(BackgroundRunTest, ATerminationRequestRunsTheShutdownOnTheHandlerThread) {
  build(R"({"input": [{"type": "rtl_tcp", "name": "r"}], "output": [{"type": "kml", "name": "k"}]})");
  // RunInBackground() returns only after a termination request, so it needs a thread of its own
  // while the test sends the signal.
  std::thread background([this] { main_->RunInBackground(); });
  // The signal must wait for this line. Sent before the program is ready to handle it, its default
  // action would end the test process itself.
  ASSERT_TRUE(console.waitForLine("Console not found, use 'kill -9 pid' command to shutdown", 10s));
  ::kill(::getpid(), GetParam());
  // Returns once the shutdown has finished, so the console lines are complete when compared.
  background.join();
  EXPECT_EQ(
      console.lines(),
      (Lines{"Running in background...", "Console not found, use 'kill -9 pid' command to shutdown",
             "Shutdown hook activated...", "Stopping input r...", "r stopped: OK", "Stopping input Feed Information...",
             "Feed Information stopped: OK", "Stopping output k...", "k stopped: OK", "DONE!"}));
}

// The abbreviated signal name becomes the test's suffix, for example "INT" for SIGINT.
INSTANTIATE_TEST_SUITE_P(Signals, BackgroundRunTest, ::testing::Values(SIGINT, SIGHUP, SIGTERM),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

}  // namespace
}  // namespace planemux
