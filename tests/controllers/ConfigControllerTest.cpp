/*
 * Runs the configuration wizard on scripted keyboard input and compares its console output and
 * saved JSON with expected text. The typed lines enter a pipe before the controller starts, which
 * then reads them until it is told to exit, meets the end of input or gives up on failing reads. A
 * shared fixture captures the console and supplies a temporary directory, and the expected
 * dialogue is built as a transcript, prompt by prompt. Parameterized suites cover builders, the
 * order of kinds, ignored commands and port answers, while single tests cover saving, ending and
 * read failures.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ComponentKinds.h"
#include "controllers/ConfigController.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/TempDirectory.h"
#include "helpers/WizardDialogue.h"
#include "platform/ConsoleInput.h"

namespace planemux {
namespace {

using testing::addWithDefaults;
using testing::BuilderCase;
using testing::ConsoleCapture;
using testing::TempDirectory;
using testing::Transcript;

// Ends with the system's text for EAGAIN, the error of a read from an empty non-blocking pipe
// whose write end is still open.
const std::string FAILED_READ = "std::system_error: console read: Resource temporarily unavailable";

// The typed text through a pipe, then the end of input. With `thenFail` the pipe does not
// block, so every read after the typed text fails instead of ending.
class TypedConsole {
 public:
  explicit TypedConsole(const std::string& typed, bool thenFail = false) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    // Nothing reads the pipe until the constructor has returned, so the typed text must fit into
    // the pipe's buffer or this write would block.
    if (::write(fds[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
      throw std::runtime_error("write");
    }
    if (thenFail) {
      ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
      // Keeping the write end open is what makes later reads fail: once it is closed, an empty
      // pipe reports the end of input even in non-blocking mode.
      writeEnd_ = fds[1];
    } else {
      ::close(fds[1]);
    }
    readEnd_ = fds[0];
    console_ = std::make_unique<ConsoleInput>(readEnd_);
  }
  ~TypedConsole() {
    ::close(readEnd_);
    // The value -1 means that the constructor has already closed the write end to signal the end
    // of input.
    if (writeEnd_ >= 0) ::close(writeEnd_);
  }
  ConsoleInput& console() { return *console_; }

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::unique_ptr<ConsoleInput> console_;
};

class WizardTest : public ::testing::Test {
 protected:
  // Each call builds a new pipe and a new controller, so entries do not carry over to the next
  // call. The captured console text does, unless the test clears it.
  void run(const std::string& typed, bool colour = false, bool thenFail = false) {
    TypedConsole keyboard(typed, thenFail);
    ConfigController(colour, componentKinds()).process(keyboard.console());
  }
  TempDirectory dir;
  ConsoleCapture console;
};

// The bool of the pair selects colour mode, so each builder's dialogue is run twice.
class BuilderDialogueTest : public WizardTest, public ::testing::WithParamInterface<std::tuple<BuilderCase, bool>> {};

TEST_P(BuilderDialogueTest, AsksItsQuestionsAndSavesItsEntry) {
  const auto& [builder, colour] = GetParam();
  run(testing::builderSessionInput(builder, dir.file("out.json")), colour);
  EXPECT_EQ(console.text(), testing::builderSessionTranscript(builder, colour).text());
  // The expected file does not depend on the colour flag, so escape codes must stay out of the
  // JSON.
  EXPECT_EQ(dir.read("out.json"), testing::builderSessionFile(builder));
  if (!colour) {
    // Checked apart from the transcript, since an escape byte that was wrongly in both texts would
    // pass the comparison above.
    EXPECT_EQ(console.text().find('\x1b'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Builders, BuilderDialogueTest,
                         ::testing::Combine(::testing::ValuesIn(testing::builderCases()), ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).label) +
                                  (std::get<1>(param.param) ? "InColour" : "Plain");
                         });

// The kinds in `added` are entered in that order. The summary strings show a kind once with a
// count, as in "beast_tcp (2)", while the file lists name it once per entry.
struct SummaryCase {
  const char* label;
  std::vector<std::string> added;
  std::string inputs;
  std::string outputs;
  std::vector<std::string> fileInputs;
  std::vector<std::string> fileOutputs;
};

// GoogleTest finds this overload through the namespace of the type and prints the label in its
// messages instead of the raw bytes of the struct.
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.label; }

class SummaryTest : public WizardTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, ListsTheKindsInTheirOrderAndTheFileFollows) {
  std::string typed;
  for (const auto& type : GetParam().added) typed += addWithDefaults(type);
  run(typed + "3\n" + dir.file("out.json") + "\n0\n");
  auto lines = console.lines();
  // Guards the subtractions below, which would wrap around on a shorter output. Counted from the
  // end, they pick the summary of the last menu, shown after the save.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 4], "Inputs> " + GetParam().inputs);
  EXPECT_EQ(lines[lines.size() - 3], "Outputs> " + GetParam().outputs);
  // An empty list gives an empty string, so the array is then expected as "[  ]" with two blanks.
  auto join = [](const std::vector<std::string>& types) {
    std::string text;
    for (const auto& type : types) text += (text.empty() ? "" : ",") + testing::defaultEntry(type);
    return text;
  };
  EXPECT_EQ(dir.read("out.json"), "{ \"input\" : [ " + join(GetParam().fileInputs) + " ], \"output\" : [ " +
                                      join(GetParam().fileOutputs) + " ] }");
}

// Most kinds have a fixed place whatever the typing order: avr typed first still comes after
// beast_tcp. Two pairs, opensky with adsb_exchange and sbs3_tcp with beast_tcp, instead follow
// whichever was entered first. Entries of one kind are grouped, so sbs3_tcp, beast_tcp, sbs3_tcp
// is saved with both sbs3_tcp entries in front.
INSTANTIATE_TEST_SUITE_P(
    Summaries, SummaryTest,
    ::testing::Values(
        SummaryCase{"TwoEntriesOfAKindAreCounted",
                    {"avr", "beast_tcp", "adsb_exchange", "beast_tcp"},
                    "adsb_exchange,beast_tcp (2),avr",
                    "NONE",
                    {"adsb_exchange", "beast_tcp", "beast_tcp", "avr"},
                    {}},
        SummaryCase{"OpenSkyFirst",
                    {"opensky", "adsb_exchange"},
                    "opensky,adsb_exchange",
                    "NONE",
                    {"opensky", "adsb_exchange"},
                    {}},
        SummaryCase{"ExchangeFirst",
                    {"adsb_exchange", "opensky"},
                    "adsb_exchange,opensky",
                    "NONE",
                    {"adsb_exchange", "opensky"},
                    {}},
        SummaryCase{"PairOrderIsSetByTheFirstEntry",
                    {"sbs3_tcp", "beast_tcp", "sbs3_tcp"},
                    "sbs3_tcp (2),beast_tcp",
                    "NONE",
                    {"sbs3_tcp", "sbs3_tcp", "beast_tcp"},
                    {}},
        SummaryCase{"OutputsInTheirOrder",
                    {"bonjour", "gdl90", "smartwatch"},
                    "NONE",
                    "smartwatch,gdl90,bonjour",
                    {},
                    {"smartwatch", "gdl90", "bonjour"}},
        SummaryCase{
            "EveryKind",
            {"sbs_tcp", "feed_info", "avr", "rtl_tcp", "sbs3_tcp", "beast_tcp", "opensky", "adsb_exchange", "bonjour",
             "gdl90", "kml", "geoevent", "lametric", "elasticsearch", "realtime", "rest", "smartwatch"},
            "opensky,adsb_exchange,sbs3_tcp,beast_tcp,rtl_tcp,avr,feed_info,sbs_tcp",
            "smartwatch,rest,realtime,lametric,elasticsearch,geoevent,kml,gdl90,bonjour",
            {"opensky", "adsb_exchange", "sbs3_tcp", "beast_tcp", "rtl_tcp", "avr", "feed_info", "sbs_tcp"},
            {"smartwatch", "rest", "realtime", "lametric", "elasticsearch", "geoevent", "kml", "gdl90", "bonjour"}}),
    [](const auto& param) { return std::string(param.param.label); });

// `typePrompt` tells whether the typed text gets as far as the question for an input type before
// it is ignored.
struct IgnoredCase {
  const char* label;
  std::string typed;
  bool typePrompt;
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.label; }

class IgnoredCommandTest : public WizardTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredCommandTest, ShowsTheMenuAgainWithoutAMessage) {
  // The added 0 leaves the wizard at the second menu, so the expected output ends there.
  run(GetParam().typed + "0\n");
  Transcript expected(false);
  expected.menu();
  if (GetParam().typePrompt) expected.inputTypePrompt();
  expected.menu();
  EXPECT_EQ(console.text(), expected.text());
}

// Commands and type words must match exactly, including case and blanks, unlike port answers,
// where surrounding blanks are dropped. A valid output kind is still unknown at the input prompt.
INSTANTIATE_TEST_SUITE_P(
    Commands, IgnoredCommandTest,
    ::testing::Values(IgnoredCase{"Empty", "\n", false}, IgnoredCase{"LeadingBlank", " 1\n", false},
                      IgnoredCase{"TrailingBlank", "1 \n", false}, IgnoredCase{"UnknownNumber", "4\n", false},
                      IgnoredCase{"TypeInCapitals", "1\nAVR\n", true}, IgnoredCase{"TypeWithBlank", "1\navr \n", true},
                      IgnoredCase{"EmptyType", "1\n\n", true}, IgnoredCase{"OutputWordAsInput", "1\nbonjour\n", true}),
    [](const auto& param) { return std::string(param.param.label); });

// The word apn leads straight back to the menu, without the "New output>" line that an accepted
// kind prints.
TEST_F(WizardTest, TheNotificationOutputIsNotOffered) {
  run("2\napn\n0\n");
  EXPECT_EQ(console.text(), Transcript(false).menu().outputTypePrompt().menu().text());
}

TEST_F(WizardTest, SavingWithNoEntriesWritesEmptyArrays) {
  run("3\n" + dir.file("out.json") + "\n0\n");
  EXPECT_EQ(console.text(), Transcript(false).menu().save().menu().text());
  EXPECT_EQ(dir.read("out.json"), R"({ "input" : [  ], "output" : [  ] })");
}

// Saving does not clear the entries: the second file holds the avr input of the first one plus the
// new smartwatch output.
TEST_F(WizardTest, SavingTwiceWritesTheEarlierEntriesAgainWithTheNewOnes) {
  run(addWithDefaults("avr") + "3\n" + dir.file("a.json") + "\n" + addWithDefaults("smartwatch") + "3\n" +
      dir.file("b.json") + "\n0\n");
  EXPECT_EQ(dir.read("a.json"), R"({ "input" : [ { "type":"avr", "name":"avr", "host":"127.0.0.1", "port":30001 } ], )"
                                R"("output" : [  ] })");
  EXPECT_EQ(dir.read("b.json"),
            R"({ "input" : [ { "type":"avr", "name":"avr", "host":"127.0.0.1", "port":30001 } ], "output" : [ )"
            R"({ "type":"smartwatch", "name":"Endpoint for smart watches", "port":5567 } ] })");
}

TEST_F(WizardTest, SavingOverAnExistingFileReplacesItAndLeavesItToItsOwner) {
  // The old content is longer than the new JSON, so a write that did not truncate the file would
  // leave a visible tail of x characters.
  dir.write("out.json", std::string(500, 'x'));
  ::chmod(dir.file("out.json").c_str(), 0644);
  run(addWithDefaults("rtl_tcp") + "3\n" + dir.file("out.json") + "\n3\n" + dir.file("new.json") + "\n0\n");
  EXPECT_EQ(dir.read("out.json"),
            R"({ "input" : [ { "type":"rtl_tcp", "name":"rtl_tcp", "host":"127.0.0.1", "port":1234 } ], )"
            R"("output" : [  ] })");
  // Both files must end up with mode 0600: the one that existed with 0644 and the one created by
  // the save.
  for (const char* name : {"out.json", "new.json"}) {
    // The keyword `struct` is needed because stat is also the name of a function, which would hide
    // the type.
    struct stat status {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(WizardTest, ExitWithoutSavingWritesNothing) {
  // The save command after the 0 stays unread. It is there so that a wizard that kept going would
  // create a file and fail the test.
  run(addWithDefaults("avr") + addWithDefaults("bonjour") + "0\n3\n" + dir.file("out.json") + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(console.lines().back(),
            "Enter command [1 - add input, 2 - add output, 3 - save JSON configuration, 0 - exit]: ");
}

TEST_F(WizardTest, AFileThatCannotBeWrittenIsReportedAndTheEntriesStay) {
  // The first file name is the directory itself, so opening it for writing fails. The second save
  // then shows that the avr entry was kept and that the wizard still works.
  run(addWithDefaults("avr") + "3\n" + dir.path().string() + "\n3\n" + dir.file("out.json") + "\n0\n");
  Transcript expected(false);
  expected.menu().inputTypePrompt().line("New input> avr");
  expected.line("INFO> Reads AVR format provided by dump1090 on port 30002");
  expected.prompt("host [127.0.0.1]: ").prompt("port [30001]: ").menu("avr");
  expected.line("Saving JSON configuration>").prompt("File name [config.json]: ");
  expected.line("std::system_error: " + dir.path().string() + ": Is a directory").menu("avr");
  expected.save().menu("avr");
  EXPECT_EQ(console.text(), expected.text());
  EXPECT_EQ(dir.read("out.json"),
            R"({ "input" : [ { "type":"avr", "name":"avr", "host":"127.0.0.1", "port":30001 } ], "output" : [  ] })");
}

// `port` is the number expected in the file, which is the 6001 of the second answer when
// `askedAgain` is set.
struct PortCase {
  const char* label;
  std::string typed;
  bool askedAgain;
  std::string port;
};

void PrintTo(const PortCase& c, std::ostream* out) { *out << c.label; }

class PortAnswerTest : public WizardTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortAnswerTest, OnlyAWholeNumberBecomesThePort) {
  run("2\nsmartwatch\n" + GetParam().typed + "\n6001\n3\n" + dir.file("out.json") + "\n0\n");
  Transcript expected(false);
  expected.menu().outputTypePrompt().line("New output> smartwatch").line("INFO> Exposes traffic to Apple Watch");
  expected.prompt("port [5567]: ");
  if (GetParam().askedAgain) expected.line("ERROR> port must be a whole number").prompt("port [5567]: ");
  std::string output =
      R"({ "type":"smartwatch", "name":"Endpoint for smart watches", "port":)" + GetParam().port + " }";
  // Compares just the start of the output, because what follows depends on whether 6001 was taken
  // as a port or as a menu command.
  EXPECT_EQ(console.text().substr(0, expected.text().size()), expected.text());
  EXPECT_EQ(dir.read("out.json"), R"({ "input" : [  ], "output" : [ )" + output + " ] }");
}

// The limit is that of a signed 64-bit integer and not that of a TCP port: -1 and
// 9223372036854775807 are written as typed, while one more than the latter is asked again.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortAnswerTest,
    ::testing::Values(PortCase{"Digits", "30005", false, "30005"},
                      PortCase{"BlanksAroundAreDropped", " \t8080  ", false, "8080"},
                      PortCase{"LeadingZerosAreDropped", "0080", false, "80"}, PortCase{"Negative", "-1", false, "-1"},
                      PortCase{"Word", "http", true, "6001"}, PortCase{"Fraction", "80.5", true, "6001"},
                      PortCase{"PlusSign", "+80", true, "6001"}, PortCase{"OnlyBlanks", "  ", true, "6001"},
                      PortCase{"BlankInside", "80 80", true, "6001"}, PortCase{"Hexadecimal", "0x50", true, "6001"},
                      PortCase{"Beyond64Bits", "9223372036854775808", true, "6001"},
                      PortCase{"Largest64Bit", "9223372036854775807", false, "9223372036854775807"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(WizardTest, ColourModeFramesTheFileNameAndTheTypeWordsToo) {
  run("1\nnone\n3\n" + dir.file("out.json") + "\n0\n", true);
  Transcript expected(true);
  expected.menu().inputTypePrompt().menu().save().menu();
  EXPECT_EQ(console.text(), expected.text());
  // Pins the raw bytes around the file name. Text typed through the pipe is not echoed into the
  // capture, so the code that starts the colour and the one that resets it stand side by side.
  EXPECT_NE(expected.text().find("]: \n\x1b[32m\x1b[0mSaving"), std::string::npos);
}

// A full session that passes every kind of prompt: the menu, both type prompts, questions, a
// port asked again, the hidden password and the file name.
struct Session {
  std::vector<std::string> typed;
  Transcript transcript{false};
};

Session everyPrompt(const std::string& fileName) {
  Session session;
  // The 17 lines match 17 prompts. The x is the rejected port, the empty line after it accepts the
  // default, and the five empty lines after elasticsearch answer protocol, host, port, index and
  // interval.
  session.typed = {"1", "avr", "", "x",       "",   "2", "elasticsearch", "", "",
                   "",  "",    "", "elastic", "pw", "3", fileName,        "0"};
  Transcript& t = session.transcript;
  t.menu().inputTypePrompt().line("New input> avr").line("INFO> Reads AVR format provided by dump1090 on port 30002");
  t.prompt("host [127.0.0.1]: ").prompt("port [30001]: ").line("ERROR> port must be a whole number");
  t.prompt("port [30001]: ").menu("avr").outputTypePrompt();
  t.line("New output> elasticsearch").line("INFO> Dump air traffice to ElasticSearch cluster");
  t.prompt("protocol [http|https]: ").prompt("host [192.168.0.10|mycluster.us-east-1.aws.found.io]: ");
  t.prompt("port [9200|9243]: ").prompt("index [kmco]: ").prompt("interval [30]: ").prompt("user []: ");
  t.prompt("password []: ").menu("avr", "elasticsearch").save().menu("avr", "elasticsearch");
  return session;
}

TEST_F(WizardTest, TheEndOfInputAtAnyPromptEndsTheWizard) {
  Session session = everyPrompt(dir.file("out.json"));
  const auto& ends = session.transcript.readEnds();
  // Must hold before the loop, which uses the number of typed lines as an index into `ends`.
  ASSERT_EQ(ends.size(), session.typed.size());
  // Counts upwards so that the file appears in the last round alone. With 15 lines the input ends
  // at the file name prompt and nothing is saved; with 16 the name is given and the input ends at
  // the next menu.
  for (std::size_t lines = 0; lines < session.typed.size(); ++lines) {
    SCOPED_TRACE("after " + std::to_string(lines) + " lines");
    console.clear();
    std::string typed;
    for (std::size_t i = 0; i < lines; ++i) typed += session.typed[i] + "\n";
    run(typed);
    // `ends[lines]` is the length of the transcript up to the prompt whose read meets the end of
    // input, so any output after that prompt fails the test.
    EXPECT_EQ(console.text(), session.transcript.text().substr(0, ends[lines]));
    // Only the file name (the second line from the end) saves.
    EXPECT_EQ(std::filesystem::exists(dir.file("out.json")), lines == session.typed.size() - 1);
  }
}

TEST_F(WizardTest, ALastAnswerWithoutLineEndCounts) {
  // The file name ends with the input instead of a newline and must still be used, not discarded
  // as an incomplete line.
  run("3\n" + dir.file("out.json"));
  EXPECT_EQ(dir.read("out.json"), R"({ "input" : [  ], "output" : [  ] })");
}

TEST_F(WizardTest, ReadFailuresAtTheMenuAreReportedAndGiveUpAfterThree) {
  run("", false, true);
  Transcript expected(false);
  // There is no fourth menu: the third failure in a row ends the wizard.
  expected.menu().line(FAILED_READ).menu().line(FAILED_READ).menu().line(FAILED_READ);
  EXPECT_EQ(console.text(), expected.text());
}

TEST_F(WizardTest, AReadFailureAtATypePromptEndsTheWizard) {
  // The typed 2 is read normally and the failure comes at the type prompt. One failure is enough
  // here, with no return to the menu.
  run("2\n", false, true);
  EXPECT_EQ(console.text(), Transcript(false).menu().outputTypePrompt().line(FAILED_READ).text());
}

TEST_F(WizardTest, AReadFailureInABuilderDropsTheEntry) {
  // The word kinetic answers the host question, so the read fails at the port, when the entry is
  // half complete.
  run("1\nsbs_tcp\nkinetic\n", false, true);
  Transcript expected(false);
  expected.menu().inputTypePrompt().line("New input> sbs_tcp").line("INFO> Reads basestation binary format");
  expected.prompt("host [127.0.0.1]: ").prompt("port [10001]: ").line(FAILED_READ);
  // The menus show no entry, and three more failures are needed to end the wizard, so the one
  // inside the builder does not count towards the limit at the menu.
  expected.menu().line(FAILED_READ).menu().line(FAILED_READ).menu().line(FAILED_READ);
  EXPECT_EQ(console.text(), expected.text());
}

TEST_F(WizardTest, AReadFailureAtTheFileNameWritesNothing) {
  run("3\n", false, true);
  Transcript expected(false);
  expected.menu().line("Saving JSON configuration>").prompt("File name [config.json]: ").line(FAILED_READ);
  // As in a builder, the failure returns to the menu and is not counted among the three that end
  // the wizard there.
  expected.menu().line(FAILED_READ).menu().line(FAILED_READ).menu().line(FAILED_READ);
  EXPECT_EQ(console.text(), expected.text());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(WizardTest, InColourModeAFailedReadStillResetsTheColour) {
  // Takes the same path as the failing type prompt in plain mode. Without the reset, the error
  // line and whatever the terminal shows next would keep the colour meant for typed text.
  run("2\n", true, true);
  EXPECT_EQ(console.text(), Transcript(true).menu().outputTypePrompt().line(FAILED_READ).text());
}

}  // namespace
}  // namespace planemux
