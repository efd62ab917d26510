// The wizard in the built binary: through a pipe and on a terminal, as a user runs it.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "helpers/NetworkNamespace.h"
#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"
#include "helpers/WizardDialogue.h"

namespace planemux {
namespace testing {

// GoogleTest finds this overload by argument-dependent lookup because RunningProgram lives in the
// same namespace; moved elsewhere, parameters of this scoped enum would show up as raw bytes in
// test listings and failures.
void PrintTo(RunningProgram::Input input, std::ostream* out) {
  switch (input) {
    case RunningProgram::Input::Pipe: *out << "pipe"; break;
    case RunningProgram::Input::Terminal: *out << "terminal"; break;
    case RunningProgram::Input::UserTerminal: *out << "user terminal"; break;
  }
}

}  // namespace testing
namespace {

using testing::addWithDefaults;
using testing::BuilderCase;
using testing::NetworkNamespace;
using testing::RunningProgram;
using testing::TempDirectory;
using testing::Transcript;
using Input = RunningProgram::Input;

const std::string BANNER = "planemux 3.17\n";
const std::string NO_NAMESPACE = "cannot create a network namespace (needs CAP_SYS_ADMIN and iproute2)";

// Every run is isolated: were the wizard words missed, the embedded default would start and
// advertise itself.
class WizardEndToEndTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so no test reaches ns.wrap without a
  // usable namespace.
  void SetUp() override {
    if (!ns.available()) GTEST_SKIP() << NO_NAMESPACE;
  }
  // The program runs with the temporary directory as its working directory, which is why the tests
  // type bare names such as "out.json" and then look for them through dir.
  std::unique_ptr<RunningProgram> run(const std::string& word, Input input) {
    return std::make_unique<RunningProgram>(ns.wrap({PLANEMUX_BINARY, word}), dir.path().string(), input);
  }
  std::unique_ptr<RunningProgram> onTerminal(const std::string& word) { return run(word, Input::UserTerminal); }

  // The programs are locals of the test bodies, so they are gone before these two members are
  // destroyed: first the directory, then the namespace.
  NetworkNamespace ns;
  TempDirectory dir;
};

class BuilderThroughBinaryTest : public WizardEndToEndTest,
                                 public ::testing::WithParamInterface<std::tuple<BuilderCase, Input>> {};

TEST_P(BuilderThroughBinaryTest, SavesTheEntry) {
  const auto& [builder, input] = GetParam();
  auto wizard = run("config", input);
  // The whole session is typed before any prompt has been waited for; the wizard has to take one
  // line per question and leave the rest for the next ones.
  wizard->type(testing::builderSessionInput(builder, "out.json"));
  ASSERT_EQ(wizard->wait(), 0) << wizard->output();
  EXPECT_EQ(wizard->output(), BANNER + testing::builderSessionTranscript(builder, false).text());
  EXPECT_EQ(wizard->errors(), "");
  EXPECT_EQ(dir.read("out.json"), testing::builderSessionFile(builder));
  // A clean session must not even create the error log.
  EXPECT_FALSE(std::filesystem::exists(dir.file("adsb_log.err")));
}

INSTANTIATE_TEST_SUITE_P(Builders, BuilderThroughBinaryTest,
                         ::testing::Combine(::testing::ValuesIn(testing::builderCases()),
                                            ::testing::Values(Input::Pipe, Input::Terminal)),
                         [](const auto& param) {
                           // GoogleTest needs a unique name for each parameter; the suffix keeps
                           // the two runs of one builder label apart.
                           return std::string(std::get<0>(param.param).label) +
                                  (std::get<1>(param.param) == Input::Pipe ? "ThroughAPipe" : "OnATerminal");
                         });

TEST_F(WizardEndToEndTest, ColourModeOnATerminalFramesOnlyTheAnswers) {
  auto wizard = run("colorconfig", Input::Terminal);
  // In turn: 2 adds an output, kml is its type, three empty lines accept host, port and interval,
  // 3 saves under an empty file name and 0 leaves.
  wizard->type("2\nkml\n\n\n\n3\n\n0\n");
  ASSERT_EQ(wizard->wait(), 0);
  Transcript expected(true);
  expected.menu().outputTypePrompt().line("New output> kml");
  expected.line("INFO> Exposes traffic to Google Earth computer application");
  expected.prompt("host [10.0.1.48]: ").prompt("port [7711]: ").prompt("interval, seconds [10]: ");
  // The menu comes back twice, after the entry is complete and again after the save, and both
  // times it lists no input and one kml output.
  expected.menu("NONE", "kml").save().menu("NONE", "kml");
  EXPECT_EQ(wizard->output(), BANNER + expected.text());
}

TEST_F(WizardEndToEndTest, AnEmptyFileNameSavesConfigJsonInTheWorkingDirectoryOverAnOldOne) {
  dir.write("config.json", "old");
  auto wizard = run("config", Input::Pipe);
  wizard->type("3\n\n0\n");
  ASSERT_EQ(wizard->wait(), 0);
  EXPECT_EQ(dir.read("config.json"), R"({ "input" : [  ], "output" : [  ] })");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("config.json").c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others, because saved entries can hold passwords.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(WizardEndToEndTest, TheEndOfInputEndsTheWizardWithoutSaving) {
  auto wizard = run("config", Input::Terminal);
  // The word radio answers the host prompt, so the input ends while the wizard waits for a port.
  // The expected text therefore stops at that prompt, with no menu after it.
  wizard->type("1\nrtl_tcp\nradio\n");
  wizard->endInput();
  ASSERT_EQ(wizard->wait(), 0);
  Transcript expected(false);
  expected.menu().inputTypePrompt().line("New input> rtl_tcp").line("INFO> Reads I/Q feed provided by rtl_tcp");
  expected.prompt("host [127.0.0.1]: ").prompt("port [1234]: ");
  EXPECT_EQ(wizard->output(), BANNER + expected.text());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A pasted answer of 4 MB takes a fraction of a second to read; the time allowed covers the
// sanitizers on a loaded machine, and a reader that searched the whole line again at every
// piece of it would take minutes.
TEST_F(WizardEndToEndTest, AFourMegabyteAnswerIsSavedWithinTenSeconds) {
  // 4 << 20 is 4,194,304 characters, far more than a pipe holds, so the writer blocks until the
  // wizard reads.
  const std::string host(4 << 20, 'h');
  auto wizard = run("config", Input::Pipe);
  // Typing needs its own thread because the write lasts as long as the wizard's reading; on the
  // main thread it would delay the start of the timed wait. The captured references stay valid
  // since the thread is joined before the test returns.
  std::thread typist([&wizard, &host] {
    // Were the wizard ended before it read everything, the write fails rather than the test.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    // An exception that leaves a thread function calls std::terminate, so the failed write is
    // swallowed here and the exit status below decides the test.
    try {
      wizard->type("2\nkml\n" + host + "\n\n\n3\nout.json\n0\n");
    } catch (const std::system_error&) {
    }
  });
  auto status = wizard->wait(std::chrono::seconds(10));
  // No status means the ten seconds ran out. Killing the wizard closes its end of the pipe, which
  // releases a typist still blocked in its write; without that the join would hang. The status
  // stays empty, so the assertion below still fails.
  if (!status) {
    wizard->signal(SIGKILL);
    wizard->wait();
  }
  // The join has to come before the assertion: ASSERT returns from the test at once, and
  // destroying a joinable thread ends the process.
  typist.join();
  ASSERT_EQ(status, 0);
  // Finding the port directly behind the host shows that no tail of the long answer spilled into
  // the next prompt.
  EXPECT_NE(dir.read("out.json").find(R"("host":")" + host + R"(", "port":7711)"), std::string::npos);
}

// Up to the password prompt of an elasticsearch entry, on a terminal that echoes. Answers
// wait for their prompt, as a user would.
void reachPassword(RunningProgram& terminal) {
  auto answer = [&terminal](const std::string& prompt, const std::string& typed) {
    // A prompt ends its line, and the terminal turns that line feed into "\r\n".
    ASSERT_TRUE(terminal.waitForOutput(prompt + "\r\n")) << terminal.output();
    terminal.type(typed + "\n");
  };
  answer("0 - exit]: ", "2");
  answer("smartwatch]: ", "elasticsearch");
  for (const char* prompt : {"protocol [http|https]: ", "host [192.168.0.10|mycluster.us-east-1.aws.found.io]: ",
                             "port [9200|9243]: ", "index [kmco]: ", "interval [30]: "}) {
    answer(prompt, "");
  }
  answer("user []: ", "elastic");
  // Returns with the password prompt on screen and nothing typed, the moment at which callers
  // examine the echo.
  ASSERT_TRUE(terminal.waitForOutput("password []: \r\n")) << terminal.output();
}

TEST_F(WizardEndToEndTest, ThePasswordIsNotEchoedOnATerminal) {
  auto terminal = onTerminal("config");
  reachPassword(*terminal);
  EXPECT_FALSE(terminal->echoes());
  // The main menu prompt is already on the screen from the start of the session; searching from
  // this offset makes the wait below match only the one printed after the password.
  std::size_t promptEnd = terminal->output().size();
  terminal->type("s3cr3t\n");
  ASSERT_TRUE(terminal->waitForOutput("0 - exit]: \r\n", std::chrono::seconds(20), promptEnd));
  EXPECT_TRUE(terminal->echoes());
  terminal->type("3\nsaved.json\n0\n");
  ASSERT_EQ(terminal->wait(), 0);
  std::string screen = terminal->output();
  // The other answers were echoed; of the password only its line end.
  EXPECT_NE(screen.find("user []: \r\nelastic\r\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("s3cr3t"), std::string::npos) << screen;
  // The 23 characters are the line end (2) and the menu title (21), so not even a masking
  // character stands between the prompt and the menu.
  EXPECT_EQ(screen.substr(promptEnd, 23), "\r\n----- MAIN MENU -----") << screen;
  EXPECT_NE(dir.read("saved.json").find(R"("user":"elastic", "password":"s3cr3t" })"), std::string::npos);
}

struct InterruptCase {
  const char* label;
  int signal;  // 0: the end of input instead
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.label; }

class PasswordInterruptedTest : public WizardEndToEndTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(PasswordInterruptedTest, TheTerminalEchoesAgain) {
  auto terminal = onTerminal("config");
  reachPassword(*terminal);
  ASSERT_FALSE(terminal->echoes());
  if (GetParam().signal != 0) {
    terminal->signal(GetParam().signal);
    // A signal shows up as 128 plus its number: SIGINT is 2 and gives 130, SIGHUP is 1 and gives
    // 129.
    EXPECT_EQ(terminal->wait(), 128 + GetParam().signal);
  } else {
    // Ctrl-D on an empty line makes the terminal report the end of input, which is an orderly exit
    // with status 0.
    terminal->type("\x04");
    EXPECT_EQ(terminal->wait(), 0);
  }
  // Echo is a setting of the terminal and outlives the process, so it is checked after the exit:
  // left off, it would leave the user's shell typing blind.
  EXPECT_TRUE(terminal->echoes());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, PasswordInterruptedTest,
                         ::testing::Values(InterruptCase{"Interrupt", SIGINT}, InterruptCase{"HangUp", SIGHUP},
                                           InterruptCase{"Termination", SIGTERM}, InterruptCase{"Quit", SIGQUIT},
                                           InterruptCase{"EndOfInput", 0}),
                         [](const auto& param) { return std::string(param.param.label); });

// Kinds this build does not have are skipped by start-up; the others start. The entries reach
// only this namespace (the gdl90 and kml defaults name addresses it has no route to).
TEST_F(WizardEndToEndTest, AFileWithEveryKindStartsPlanemux) {
  std::string typed;
  for (const char* type :
       {"adsb_exchange", "avr", "beast_tcp", "feed_info", "opensky", "rtl_tcp", "sbs3_tcp", "sbs_tcp", "bonjour",
        "elasticsearch", "gdl90", "geoevent", "kml", "lametric", "realtime", "rest", "smartwatch"}) {
    typed += addWithDefaults(type);
  }
  auto wizard = run("config", Input::Pipe);
  wizard->type(typed + "3\nall.json\n0\n");
  ASSERT_EQ(wizard->wait(), 0);
  // Status 0 alone would not prove a save, since a session cut short also ends with 0.
  ASSERT_NE(wizard->output().find("File written successfully"), std::string::npos) << wizard->output();

  RunningProgram planemux(ns.wrap({PLANEMUX_BINARY, "all.json"}), dir.path().string(), Input::Terminal);
  ASSERT_TRUE(planemux.waitForOutput("Enter 'adsb' to stop the planemux at any moment\n")) << planemux.output();
  planemux.type("adsb\n");
  ASSERT_EQ(planemux.wait(), 0) << planemux.output();
  std::string output = planemux.output();
  // Each search starts at the beginning of the output, so the order in which the components start
  // is not fixed here.
  for (const char* started : {"[START] Starting input rtl_tcp...", "[START] Starting input avr...",
                              "[START] Starting input dump1090...", "[START] Starting input sbs_tcp...",
                              "[START] Starting input sbs3_tcp...", "[START] Starting output bonjour..."}) {
    EXPECT_NE(output.find(started), std::string::npos) << started << "\n" << output;
  }
  EXPECT_TRUE(output.ends_with("DONE!")) << output;
  std::string errors = dir.read("adsb_log.err");
  // Other messages may stand in the log, such as those about unreachable addresses; just these two
  // would mean that start-up rejected what the wizard wrote.
  EXPECT_EQ(errors.find("ConfigurationError"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("InvalidJsonError"), std::string::npos) << errors;
}

}  // namespace
}  // namespace planemux
