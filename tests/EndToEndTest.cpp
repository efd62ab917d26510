// Runs the built planemux binary in a temporary working directory and checks its exact console.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/NetworkNamespace.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using testing::NetworkNamespace;
using testing::RunningProgram;
using testing::TempDirectory;
using Input = RunningProgram::Input;

// Checks start-up, shutdown, argument handling and configuration errors from outside the process,
// by comparing console output, exit status and files with expected text. The string constants are
// pieces that the tests join in the order the program prints them, with the reference-table lines
// taken from the real table class. The fixture supplies a fresh directory and starts the program
// in it, usually after a test has written c.json there. A test that needs a running program waits
// for a line showing it is ready, then types or sends a signal, and calls wait() before it
// compares the complete output or reads files. Runs that could start the embedded configuration go
// through a network namespace.
const std::string BANNER = "planemux " PLANEMUX_VERSION "\n";
const std::string HINT = "Enter 'adsb' to stop the planemux at any moment\n";
const std::string BACKGROUND = "Running in background...\nConsole not found, use 'kill -9 pid' command to shutdown\n";
// Every configuration without a "feed_info" entry gets the automatic feed-information input.
const std::string FEED_INFO_STARTED = "[START] Starting input Feed Information...\nFeed Information started: OK\n";
// Also forms the middle of HOOK, so a change to this text alters the expectation for both ways of
// shutting down.
const std::string FEED_INFO_STOPPED = "Stopping input Feed Information...\nFeed Information stopped: OK\n";
// The signal path ends in "DONE!" with a newline, whereas the stop word typed at a terminal ends
// in "DONE!" without one. The tests compare exact text, so the two endings cannot be merged into
// one constant.
const std::string HOOK = "Shutdown hook activated...\n" + FEED_INFO_STOPPED + "DONE!\n";
// Entries of kinds this program does not build: they are skipped.
const std::string UNKNOWN_KINDS =
    R"({"input": [{"type": "no_such_input", "name": "a"}], "output": [{"type": "no_such_output", "name": "b"}]})";

// The lines the aircraft table prints while it loads the embedded reference tables.
const std::string& tableLines() {
  // The table is built once per test process, on the first call, and its text is kept for later
  // calls. The capture is declared before the table so that it already holds the console when the
  // constructor prints. Taking the lines from the class itself means that a change to the embedded
  // tables needs no edit here.
  static const std::string lines = [] {
    ConsoleCapture capture;
    AirplaneController table;
    return capture.text();
  }();
  return lines;
}

// Fits runs without a statistics file only: the statistics line comes between the banner and the
// table lines, so that test joins the parts itself.
std::string started() { return BANNER + tableLines(); }

class EndToEndTest : public ::testing::Test {
 protected:
  // The arguments are taken by value because the program's path is put in front of them. The
  // temporary directory is the working directory, which is why tests can pass a bare "c.json" and
  // find adsb_log.err beside it.
  std::unique_ptr<RunningProgram> run(std::vector<std::string> arguments, Input input) {
    arguments.insert(arguments.begin(), PLANEMUX_BINARY);
    return std::make_unique<RunningProgram>(arguments, dir.path().string(), input);
  }
  // Inside a network namespace of its own, for runs that could reach the embedded default.
  std::unique_ptr<RunningProgram> runIsolated(const NetworkNamespace& ns, std::vector<std::string> arguments,
                                              Input input) {
    arguments.insert(arguments.begin(), PLANEMUX_BINARY);
    // The namespace wraps the complete command, so the program's path must already be in front
    // when wrap() is called. The namespace object belongs to the test and has to outlive the run.
    return std::make_unique<RunningProgram>(ns.wrap(arguments), dir.path().string(), input);
  }
  // Read it after wait() has returned, as a program that is still running may yet write to it.
  std::string errorFile() const { return dir.read("adsb_log.err"); }

  // GoogleTest builds a new fixture for each test, so no c.json or error file carries over. The
  // program objects are locals of the test body and are gone before this directory is.
  TempDirectory dir;
};

struct StopCase {
  const char* name;
  std::string typed;
  // How often the hint must appear in all, counting the one printed before anything is typed.
  int hints;
};

class StopWordTest : public EndToEndTest, public ::testing::WithParamInterface<StopCase> {};

// The typed text is sent in one piece, and lines after a rejected one must still be read. The
// first wait makes sure that the program is in console mode before it gets input.
TEST_P(StopWordTest, StopsOnTheWordInAnyCaseOnly) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type(GetParam().typed);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  std::string hints;
  for (int i = 0; i < GetParam().hints; ++i) hints += HINT;
  // Exact equality also shows that nothing else was printed, such as a line for the two unknown
  // kinds or an echo of the typed text.
  EXPECT_EQ(planemux->output(), started() + FEED_INFO_STARTED + hints + FEED_INFO_STOPPED + "DONE!");
  EXPECT_EQ(errorFile(), "");
}

// NoTrimming sends six lines: "adsb ", an empty one, " adsb", "adsbx", "stop" and "adsb". The
// first five are not the stop word and each brings a new hint, which with the initial one makes 6.
// The other cases stop at their first line, so they see only the initial hint.
INSTANTIATE_TEST_SUITE_P(Words, StopWordTest,
                         ::testing::Values(StopCase{"Lower", "adsb\n", 1}, StopCase{"Upper", "ADSB\n", 1},
                                           StopCase{"Mixed", "aDsB\n", 1},
                                           StopCase{"NoTrimming", "adsb \n\n adsb\nadsbx\nstop\nadsb\n", 6}),
                         testing::CaseName());

class BackgroundTest : public EndToEndTest, public ::testing::WithParamInterface<int> {};

// The pipe is left open here, so it is the lack of a terminal, not the end of input, that selects
// background mode. An orderly shutdown gives exit status 0 for each of the signals.
TEST_P(BackgroundTest, WithoutATerminalATerminationRequestShutsDown) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"c.json"}, Input::Pipe);
  ASSERT_TRUE(planemux->waitForOutput(BACKGROUND)) << planemux->output();
  planemux->signal(GetParam());
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  EXPECT_EQ(planemux->output(), started() + FEED_INFO_STARTED + BACKGROUND + HOOK);
}

// The test name ends in the signal's short form, for example TERM for SIGTERM. sigabbrev_np
// returns null for a number that is no signal, and a std::string must not be built from null, so
// list only real signals.
INSTANTIATE_TEST_SUITE_P(Signals, BackgroundTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

TEST_F(EndToEndTest, EndOfConsoleInputSwitchesToBackground) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  // An ordinary line before the end of input accounts for the second HINT in the expected text:
  // one from start-up, one in reply to "hello".
  planemux->type("hello\n");
  planemux->endInput();
  ASSERT_TRUE(planemux->waitForOutput(BACKGROUND)) << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0);
  EXPECT_EQ(planemux->output(), started() + FEED_INFO_STARTED + HINT + HINT + BACKGROUND + HOOK);
}

// Unlike in background mode, no shutdown hook runs here. The status is 128 plus the signal number,
// 143 for SIGTERM on Linux. The statistics file is configured just so that its absence proves that
// the final dump was skipped.
TEST_F(EndToEndTest, InConsoleModeATerminationRequestEndsAtOnce) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"-Dstatfile.name=stats.txt", "c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->signal(SIGTERM);
  EXPECT_EQ(planemux->wait(), 128 + SIGTERM);
  EXPECT_EQ(planemux->output().find("Dumping stats"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("stats.txt")));
}

TEST_F(EndToEndTest, StatisticsStartBeforeTheTableAndDumpAtShutdown) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"-Dstatfile.name=stats.txt", "c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type("adsb\n");
  ASSERT_EQ(planemux->wait(), 0);
  // The statistics line stands between the banner and the table lines, which fixes the start
  // order. The dump comes after the inputs have stopped and before "DONE!".
  EXPECT_EQ(planemux->output(), BANNER + "Starting stat reporting to stats.txt every 60 seconds\n" + tableLines() +
                                    FEED_INFO_STARTED + HINT + FEED_INFO_STOPPED + "Dumping stats to stats.txt\nDONE!");
  std::string stats = dir.read("stats.txt");
  auto updated = stats.find("\r\nUpdated: ");
  EXPECT_TRUE(stats.starts_with("Started: ")) << stats;
  // Has to be an ASSERT: with npos the addition below would wrap round to 1 and the search would
  // start in the wrong place.
  ASSERT_NE(updated, std::string::npos) << stats;
  // Adding 2 skips the line break in front of "Updated: ", so the search finds the one that ends
  // that line. It must start three characters before the end, leaving room for just "\r\n\n". With
  // "Started: A\r\nUpdated: B\r\n\n" the size is 25, updated is 10, and the search from 12 finds
  // 22, which is 25 - 3.
  EXPECT_EQ(stats.find("\r\n", updated + 2), stats.size() - 3) << stats;
  EXPECT_TRUE(stats.ends_with("\r\n\n")) << stats;
}

// Both properties have bad values, so each reading leaves a pair of messages, and three entries
// must give three pairs. The kinds are unknown, which shows that the reading does not depend on
// the entry being built. The automatic feed-information input adds no pair.
TEST_F(EndToEndTest, PropertiesAreReadOncePerInputEntry) {
  dir.write("c.json", R"({"input": [{"type": "x1"}, {"type": "x2"}, {"type": "x3"}], "output": []})");
  auto planemux = run({"-Dbuffer.size=abc", "-Dprocessing.threads=0", "c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type("adsb\n");
  ASSERT_EQ(planemux->wait(), 0);
  std::string entry =
      "Can't extract buffer.size: For input string: \"abc\"\nCan't extract processing.threads: 0 is below 1\n";
  EXPECT_EQ(planemux->output(),
            started() + entry + entry + entry + FEED_INFO_STARTED + HINT + FEED_INFO_STOPPED + "DONE!");
}

TEST_F(EndToEndTest, ErrorFileIsEmptiedAndTakesStandardError) {
  dir.write("c.json", UNKNOWN_KINDS);
  // Old content makes the final check meaningful: an empty file afterwards means that it was
  // truncated at start-up, not merely left unwritten.
  dir.write("adsb_log.err", "from an earlier run\n");
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type("adsb\n");
  ASSERT_EQ(planemux->wait(), 0);
  EXPECT_EQ(errorFile(), "");
  EXPECT_EQ(planemux->errors(), "");
}

TEST_F(EndToEndTest, ClosedTerminalSwitchesToBackground) {
  dir.write("c.json", UNKNOWN_KINDS);
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  // The hang-up enters no line, so a single HINT is expected, unlike in the test that types
  // "hello" first. The program must survive the loss of its terminal and still obey a later
  // SIGTERM.
  planemux->hangUpTerminal();
  ASSERT_TRUE(planemux->waitForOutput(BACKGROUND)) << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0);
  EXPECT_EQ(planemux->output(), started() + FEED_INFO_STARTED + HINT + BACKGROUND + HOOK);
}

TEST_F(EndToEndTest, AnErrorFileThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  dir.write("c.json", UNKNOWN_KINDS);
  // A directory of the same name makes opening the file for writing fail, whichever user runs the
  // test. The message then has to appear on the real standard error, while the console output and
  // exit status stay those of a normal run.
  std::filesystem::create_directory(dir.path() / "adsb_log.err");
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type("adsb\n");
  ASSERT_EQ(planemux->wait(), 0);
  EXPECT_EQ(planemux->output(), started() + FEED_INFO_STARTED + HINT + FEED_INFO_STOPPED + "DONE!");
  EXPECT_EQ(planemux->errors(), "std::system_error: adsb_log.err: Is a directory\n");
}

// One configuration that must stop the start-up with status 1. Text that cannot be read or parsed
// ends the console output with "DONE!", whereas JSON of the wrong shape adds nothing after the
// table lines.
struct FailureCase {
  const char* name;
  std::optional<std::string> content;  // none: the file does not exist
  std::string output;                  // after the table's lines
  std::string error;                   // adsb_log.err
};

class ConfigurationFailureTest : public EndToEndTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConfigurationFailureTest, ReportsAndStartsNothing) {
  if (GetParam().content) dir.write("c.json", *GetParam().content);
  // The bad buffer.size acts as a detector: it makes the program print a message for each input
  // entry it handles. As the output must match exactly, even a valid first entry, as in
  // EntryNotAnObject, must not be handled before the whole configuration has been checked.
  auto planemux = run({"-Dbuffer.size=abc", "c.json"}, Input::Pipe);
  ASSERT_EQ(planemux->wait(), 1) << planemux->output();
  EXPECT_EQ(planemux->output(), started() + GetParam().output);
  EXPECT_EQ(errorFile(), GetParam().error);
  EXPECT_EQ(planemux->errors(), "");
}

const std::string SHAPE = "planemux::ConfigurationError: ";

// Entries are counted from 1, so the bare "x" after a valid object is entry 2. "type" must be
// spelled in lower case, while "port" is recognised in other cases too and quoted as written.
// 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. The text in NotJson
// has 11 characters, so the parser reports the end of input at column 12.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConfigurationFailureTest,
    ::testing::Values(
        FailureCase{"Missing", std::nullopt, "DONE!", "std::system_error: c.json: No such file or directory\n"},
        FailureCase{"ByteOrderMark", "\xEF\xBB\xBF{\"input\": [], \"output\": []}", "DONE!",
                    "planemux::InvalidJsonError: the configuration starts with a byte-order mark\n"},
        FailureCase{"NotJson", "{\"input\": [", "DONE!",
                    "planemux::InvalidJsonError: [json.exception.parse_error.101] parse error at line 1, column 12: "
                    "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal\n"},
        FailureCase{"TopLevelArray", "[]", "", SHAPE + "the configuration is not a JSON object\n"},
        FailureCase{"NoOutput", R"({"input": []})", "", SHAPE + "\"output\" is missing or not an array\n"},
        FailureCase{"InputNotAnArray", R"({"input": {}, "output": []})", "",
                    SHAPE + "\"input\" is missing or not an array\n"},
        FailureCase{"EntryNotAnObject", R"({"input": [{"type": "x"}, "x"], "output": []})", "",
                    SHAPE + "input entry 2 is not an object\n"},
        FailureCase{"NoType", R"({"input": [], "output": [{"name": "x"}]})", "",
                    SHAPE + "output entry 1 has no string under \"type\"\n"},
        FailureCase{"TypeKeyInOtherCase", R"({"input": [{"Type": "beast_tcp"}], "output": []})", "",
                    SHAPE + "input entry 1 has no string under \"type\"\n"},
        FailureCase{"TypeNotAString", R"({"input": [{"type": 5}], "output": []})", "",
                    SHAPE + "input entry 1 has no string under \"type\"\n"},
        FailureCase{"PortAsString", R"({"input": [{"type": "x", "port": "30003"}], "output": []})", "",
                    SHAPE + "input entry 1: \"port\" is not a 64-bit integer\n"},
        FailureCase{"PortWithFraction", R"({"input": [], "output": [{"type": "x", "Port": 1.5}]})", "",
                    SHAPE + "output entry 1: \"Port\" is not a 64-bit integer\n"},
        FailureCase{"PortBeyond64Bits", R"({"input": [{"type": "x", "PORT": 9223372036854775808}], "output": []})", "",
                    SHAPE + "input entry 1: \"PORT\" is not a 64-bit integer\n"},
        FailureCase{"NameNotAString", R"({"input": [{"type": "x", "name": 5}], "output": []})", "",
                    SHAPE + "input entry 1: the value of \"name\" is neither a string nor null\n"},
        FailureCase{"ParameterNotAString",
                    R"({"input": [], "output": [{"type": "kml"}, {"type": "rest", "interval": true}]})", "",
                    SHAPE + "output entry 2: the value of \"interval\" is neither a string nor null\n"}),
    testing::CaseName());

// Covers a path that exists but yields no content. It is reported like a missing file, with
// "DONE!" and status 1, and differs only in the system's message.
TEST_F(EndToEndTest, AConfigurationThatIsADirectoryCannotBeRead) {
  std::filesystem::create_directory(dir.path() / "c.json");
  auto planemux = run({"c.json"}, Input::Pipe);
  ASSERT_EQ(planemux->wait(), 1);
  EXPECT_EQ(planemux->output(), started() + "DONE!");
  EXPECT_EQ(errorFile(), "std::system_error: c.json: Is a directory\n");
}

// The counterpart of NameNotAString and the port cases: null counts as a value not given. Reaching
// the hint is the proof, since a shape error would end the program before it.
TEST_F(EndToEndTest, NullValuesPassTheShapeCheck) {
  dir.write("c.json", R"({"input": [{"type": "x", "name": null, "port": null, "path": null}], "output": []})");
  auto planemux = run({"c.json"}, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT));
  planemux->type("adsb\n");
  EXPECT_EQ(planemux->wait(), 0);
}

struct WizardCase {
  const char* name;
  std::vector<std::string> arguments;
};

class WizardWordTest : public EndToEndTest, public ::testing::WithParamInterface<WizardCase> {};

// The words start the wizard after the banner, without an error file or statistics; the end of
// its input ends it. Isolated: were the words missed, the embedded default would start.
TEST_P(WizardWordTest, StartTheWizardAfterTheBanner) {
  NetworkNamespace ns;
  if (!ns.available()) GTEST_SKIP() << "cannot create a network namespace (needs CAP_SYS_ADMIN and iproute2)";
  auto planemux = runIsolated(ns, GetParam().arguments, Input::Pipe);
  planemux->endInput();
  ASSERT_EQ(planemux->wait(), 0);
  // The last argument must be the wizard word, as this line takes it from there. The colour
  // variant switches to green and back around the user's answer, and because the input has already
  // ended, nothing stands between the two sequences.
  std::string answer = GetParam().arguments.back() == "colorconfig" ? "\x1b[32m\x1b[0m" : "";
  EXPECT_EQ(planemux->output(),
            BANNER +
                "----- MAIN MENU -----\nInputs> NONE\nOutputs> NONE\n\n"
                "Enter command [1 - add input, 2 - add output, 3 - save JSON configuration, 0 - exit]: \n" +
                answer);
  EXPECT_FALSE(std::filesystem::exists(dir.file("adsb_log.err")));
  // Tells something only for ConfigAfterOptions, which does name a statistics file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("stats.txt")));
}

INSTANTIATE_TEST_SUITE_P(Words, WizardWordTest,
                         ::testing::Values(WizardCase{"Config", {"config"}}, WizardCase{"ColorConfig", {"colorconfig"}},
                                           WizardCase{"ConfigAfterOptions",
                                                      {"-v", "-Dstatfile.name=stats.txt", "config"}}),
                         testing::CaseName());

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
};

class ConfigurationFileArgumentTest : public EndToEndTest, public ::testing::WithParamInterface<ArgumentsCase> {};

// The file has two input entries, so two property lines show it was read (the embedded default
// has one). Isolated: a wrong choice would start the embedded default.
TEST_P(ConfigurationFileArgumentTest, TakesTheFirstWordWithoutADash) {
  NetworkNamespace ns;
  if (!ns.available()) GTEST_SKIP() << "cannot create a network namespace (needs CAP_SYS_ADMIN and iproute2)";
  std::string twoInputs = R"({"input": [{"type": "x"}, {"type": "y"}], "output": []})";
  // Both names exist with the same content, so each case can succeed whichever of the two its
  // arguments pick. "Config" is there to show that only the lower-case word starts the wizard.
  dir.write("Config", twoInputs);
  dir.write("c.json", twoInputs);
  std::vector<std::string> arguments{"-Dbuffer.size=x"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  auto planemux = runIsolated(ns, arguments, Input::Terminal);
  ASSERT_TRUE(planemux->waitForOutput(HINT)) << planemux->output();
  planemux->type("adsb\n");
  ASSERT_EQ(planemux->wait(), 0);
  std::string line = "Can't extract buffer.size: For input string: \"x\"\n";
  // Two messages mean two input entries, hence the file. The embedded default would have left one.
  EXPECT_EQ(planemux->output(), started() + line + line + FEED_INFO_STARTED + HINT + FEED_INFO_STOPPED + "DONE!");
}

INSTANTIATE_TEST_SUITE_P(Arguments, ConfigurationFileArgumentTest,
                         ::testing::Values(ArgumentsCase{"WizardWordsAreCaseSensitive", {"Config"}},
                                           ArgumentsCase{"OptionsAreSkipped", {"-v", "c.json"}},
                                           ArgumentsCase{"LaterWordsAreNotLookedAt", {"c.json", "config"}},
                                           ArgumentsCase{"BareProperty", {"-Dverbose", "c.json"}}),
                         testing::CaseName());

// The embedded default configuration advertises a service and opens ports: only ever run it in
// a namespace of its own.
TEST_F(EndToEndTest, EmbeddedDefaultConfigurationRunsAndShutsDown) {
  NetworkNamespace ns;
  if (!ns.available()) GTEST_SKIP() << "cannot create a network namespace (needs CAP_SYS_ADMIN and iproute2)";
  // No arguments at all, which is what selects the embedded configuration.
  auto planemux = runIsolated(ns, {}, Input::Pipe);
  ASSERT_TRUE(planemux->waitForOutput(BACKGROUND)) << planemux->output();
  planemux->signal(SIGTERM);
  ASSERT_EQ(planemux->wait(), 0) << planemux->output();
  // One copy serves all the checks below, so they look at the same text.
  std::string output = planemux->output();
  EXPECT_TRUE(output.starts_with(started())) << output;
  // No rtl_tcp server answers in the namespace: what its reader reports, and whether before or
  // after the shutdown began, depends on how soon it ran. The bonjour output registered on the
  // local host name's address (only loopback is up there).
  EXPECT_NE(output.find("Shutdown hook activated...\nStopping input rtl_tcp...\n"), std::string::npos) << output;
  // Only the start and the tail are fixed, and the text between them is left open. The tail
  // requires the inputs to stop before the outputs. Threads 0 to 2 are the three processing
  // threads used when processing.threads is not set.
  EXPECT_TRUE(
      output.ends_with("[STOP] Reading thread for rtl_tcp has been finished\n"
                       "[STOP] Processing thread 0 for rtl_tcp has been finished\n"
                       "[STOP] Processing thread 1 for rtl_tcp has been finished\n"
                       "[STOP] Processing thread 2 for rtl_tcp has been finished\n"
                       "rtl_tcp stopped: OK\n" +
                       FEED_INFO_STOPPED +
                       "Stopping output planemux Bonjour Service...\n"
                       "[STOP] Thread for bonjour has been finished\n"
                       "planemux Bonjour Service stopped: OK\n"
                       "Stopping output KML realtime service...\n"
                       "KML realtime service stopped: OK\n"
                       "Stopping output Triggers shell command...\n"
                       "[STOP] Thread for GeoEventOutput has been finished\n"
                       "Triggers shell command stopped: OK\nDONE!\n"))
      << output;
}

}  // namespace
}  // namespace planemux
