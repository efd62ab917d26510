/*
 * Starts small real programs through SpawnProcessRunner and checks what comes back: both output
 * streams, the exit status and the count of bytes dropped beyond the limit. Most tests go through
 * one helper whose cancel flag stays false, so those runs end only when the program does; the
 * cancel test drives the runner directly with a flag set from a second thread. Several scripts
 * write far more than a pipe holds, so a runner that stopped draining either stream would hang
 * instead of failing an expectation.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/ProcessRunner.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

// More than any test here writes on one stream.
constexpr std::size_t KEEP_ALL = 1 << 20;

// The limit applies to each stream separately. The flag has to outlive the call, which holds
// because run returns only when the program is finished.
ProcessResult run(const std::vector<std::string>& argv, std::size_t kept = KEEP_ALL) {
  std::atomic<bool> cancel{false};
  return SpawnProcessRunner(kept).run(argv, cancel);
}

TEST(ProcessRunnerTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  // printf repeats its format for each remaining argument, so the brackets show where every
  // argument begins and ends. A shell would have expanded $HOME and *, split at the semicolon and
  // run id.
  ProcessResult result = run({"printf", "[%s]", "a b", "$HOME", "x;y", "`id`", "'\"", "*"});
  EXPECT_EQ(result.standardOutput, "[a b][$HOME][x;y][`id`]['\"][*]");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(ProcessRunnerTest, BothStreamsAndTheExitCodeAreKeptApart) {
  ProcessResult result = run({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(result.standardOutput, "out\n");
  EXPECT_EQ(result.standardError, "err\n");
  EXPECT_EQ(result.exitStatus, 3);
}

// A pipe holds 64 KiB: a reader that waited on standard output alone would hold the program forever.
TEST(ProcessRunnerTest, TwoHundredKilobytesOnStandardErrorDoNotHoldTheProgram) {
  // 204800 bytes are more than three pipes full, and "done" is printed only after the pipeline has
  // ended, so its arrival shows that standard error was drained in the meantime.
  ProcessResult result = run({"sh", "-c", "head -c 204800 /dev/zero | tr '\\0' x >&2; echo done"});
  EXPECT_EQ(result.standardError, std::string(204800, 'x'));
  EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(ProcessRunnerTest, LargeOutputOnBothStreamsAtOnce) {
  // The ampersand lets both writers run together, and wait keeps the shell alive until the
  // background one is through. Draining one stream fully before the other could block here.
  ProcessResult result = run({"sh", "-c", "head -c 300000 /dev/zero >&2 & head -c 300000 /dev/zero; wait"});
  EXPECT_EQ(result.standardOutput.size(), 300000u);
  EXPECT_EQ(result.standardError.size(), 300000u);
}

// A failed start is an exception rather than an exit status, so callers can tell it from a program
// that ran and failed.
TEST(ProcessRunnerTest, AProgramThatCannotBeStartedThrowsWithItsName) {
  try {
    run({"/nonexistent/program", "a"});
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_STREQ(error.what(), "Cannot run program \"/nonexistent/program\": No such file or directory");
  }
  // Without a slash the name is looked up in PATH, a separate way of not being found.
  EXPECT_THROW(run({"no-such-program-in-path"}), std::system_error);
}

// The program reads no console input and inherits none of this process's descriptors.
TEST(ProcessRunnerTest, InputIsEmptyAndNoOtherDescriptorIsInherited) {
  // dup returns a descriptor without the close-on-exec flag, so a started program would inherit it
  // unless the runner prevents that. It must be 3 or higher, since 0 to 2 exist in the child
  // anyway.
  int inheritable = ::dup(STDOUT_FILENO);
  ASSERT_GE(inheritable, 3);
  // cat ends at once and prints nothing only if standard input is empty; otherwise the listing
  // would never be reached.
  ProcessResult result = run({"sh", "-c", "cat; ls /proc/self/fd"});
  ::close(inheritable);
  // ls shows its own three and the directory it reads.
  EXPECT_EQ(result.standardOutput, "0\n1\n2\n3\n");
}

TEST(ProcessRunnerTest, ACancelKillsTheProgramAndThrows) {
  std::atomic<bool> cancel{false};
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(200ms);
    cancel.store(true);
  });
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(SpawnProcessRunner(KEEP_ALL).run({"sleep", "30"}, cancel), std::runtime_error);
  // Joined before the flag goes out of scope, as the thread holds a reference to it.
  canceller.join();
  // Far below the 30 s of sleep, so the program cannot simply have run to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Both pipes reach end of stream about 0.2 s before the program exits. Taking that for the end of
// the program would lose the exit status 4.
TEST(ProcessRunnerTest, AProgramThatClosesItsStreamsIsStillWaitedFor) {
  ProcessResult result = run({"sh", "-c", "exec >&- 2>&-; sleep 0.2; exit 4"});
  EXPECT_EQ(result.exitStatus, 4);
}

// The expected text is what remains after the cut, and the dropped counts are the bytes beyond it:
// "abcdefg" with a limit of 4 leaves "abcd" and drops 3.
struct LimitCase {
  const char* name;
  std::string script;
  std::string output;
  std::uint64_t droppedOutput;
  std::string error;
  std::uint64_t droppedError;
};

class ProcessRunnerLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Each stream keeps its first four bytes here and counts the rest.
TEST_P(ProcessRunnerLimitTest, KeepsTheFirstBytesOfEachStreamAndCountsTheRest) {
  const LimitCase& limit = GetParam();
  ProcessResult result = run({"sh", "-c", limit.script}, 4);
  EXPECT_EQ(result.standardOutput, limit.output);
  EXPECT_EQ(result.droppedOutputBytes, limit.droppedOutput);
  EXPECT_EQ(result.standardError, limit.error);
  EXPECT_EQ(result.droppedErrorBytes, limit.droppedError);
  EXPECT_EQ(result.exitStatus, 0);
}

// The line feed of echo counts too, so "err\n" is exactly four bytes and drops nothing. Ten
// million bytes leave 4 kept and 9999996 counted.
INSTANTIATE_TEST_SUITE_P(
    Streams, ProcessRunnerLimitTest,
    ::testing::Values(LimitCase{"BelowTheLimitAllIsKept", "printf abc; printf de >&2", "abc", 0, "de", 0},
                      LimitCase{"ExactlyTheLimitDropsNothing", "printf abcd; printf 1234 >&2", "abcd", 0, "1234", 0},
                      LimitCase{"BeyondTheLimitOnBothStreams", "printf abcdefg; printf 123456 >&2", "abcd", 3, "1234",
                                2},
                      // A program that is not read to the end would wait on its full pipe for ever.
                      LimitCase{"TenMegabytesAreReadAwayAndTheProgramEnds",
                                "head -c 10000000 /dev/zero | tr '\\0' y; echo err >&2", "yyyy", 9999996, "err\n", 0},
                      LimitCase{"TenMegabytesOnStandardErrorAreReadAwayToo",
                                "head -c 10000000 /dev/zero | tr '\\0' y >&2; echo out", "out\n", 0, "yyyy", 9999996}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace planemux
