/*
 * Checks the counters StatManager keeps and the text file it dumps them to. The usual path is to
 * start reporting, count by name or through a Counter handle, call Stop() for a final dump, then
 * compare the file byte for byte. Timestamps come from a manual clock, while the periodic dumps
 * run on real time, so tests that need a timer dump poll with a deadline. The fixture shares one
 * console capture, temporary directory, clock and manager among the steps of a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::TempDirectory;

constexpr std::int64_t START_MS = 1'700'000'000'000;  // Tue Nov 14 22:13:20 UTC 2023
// Long enough that the timer does not fire during a test, which leaves Stop() as the one source of
// a dump.
constexpr auto NEVER = std::chrono::hours(1);

// Changes the time zone of the whole process; tzset() makes the C library pick up the new TZ
// value.
void setTimeZone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

class StatManagerTest : public ::testing::Test {
 protected:
  // Runs before each test and so undoes a zone left behind by a StatDateTest case, which does not
  // restore it.
  void SetUp() override { setTimeZone("UTC"); }

  // Counts whole lines equal to the text, not lines that merely contain it.
  std::size_t count(const std::string& line) const {
    auto lines = console.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // Order matters here: members are destroyed in reverse, so stats goes first, while the clock it
  // was given, the directory and the console capture still exist.
  ConsoleCapture console;
  TempDirectory dir;
  ManualClock clock{START_MS};
  StatManager stats{clock};
};

// One call: Increment when `value` is absent, Add otherwise.
struct Call {
  std::string name;
  std::optional<std::int64_t> value;
};

struct FileCase {
  const char* name;
  std::vector<Call> calls;
  std::string body;  // the lines after "Started:" and "Updated:"
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface instead of TestWithParam, which would add a second Test base.
class StatFileTest : public StatManagerTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StatFileTest, WritesTheExactBytes) {
  std::string path = dir.file("stats.txt");
  stats.startWithPeriod(path, NEVER);
  for (const auto& call : GetParam().calls) {
    if (call.value) {
      stats.Add(call.name, *call.value);
    } else {
      stats.Increment(call.name);
    }
  }
  // Moving the clock 300,000 ms, or five minutes, after the start shows that "Updated:" is taken
  // at the dump while "Started:" keeps the start time.
  clock.advance(300'000);
  ASSERT_TRUE(stats.Stop());
  // Lines end in CRLF, but the file closes with one bare newline, present even when there are no
  // counters.
  EXPECT_EQ(
      dir.read("stats.txt"),
      "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:18:20 UTC 2023\r\n" + GetParam().body + "\n");
}

// Names sort by character code: "DF20" precedes "DF4" because '2' is below '4', and "alpha"
// follows "Zeta" because lowercase comes after uppercase. Averages divide by the count, so 2, 31,
// 1 and 3 give 37 / 4 = 9.25. A name whose samples are all zero is written as a plain count,
// whereas -5 and 5 keep the MIN/MAX/AVG form although their average is zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatFileTest,
    ::testing::Values(
        FileCase{"Empty", {}, ""},
        FileCase{"CountersInPlainCharacterOrder",
                 {{"Total_OK", {}},
                  {"Total", {}},
                  {"Total", {}},
                  {"DF4 BDS 4,0", {}},
                  {"DF20 BDS 4,0", {}},
                  {"alpha", {}},
                  {"Zeta", {}},
                  {"Total_Error", {}}},
                 "DF20 BDS 4,0: 1\r\nDF4 BDS 4,0: 1\r\nTotal: 2\r\nTotal_Error: 1\r\nTotal_OK: 1\r\nZeta: 1\r\nalpha: "
                 "1\r\n"},
        FileCase{"SamplesGiveMinMaxAverage",
                 {{"Process_Buffer (ms)", 3}, {"Process_Buffer (ms)", 5}, {"Process_Buffer (ms)", 10}},
                 "Process_Buffer (ms): MIN=3 MAX=10 AVG=6.000000\r\n"},
        FileCase{"FractionalAverage", {{"P", 2}, {"P", 31}, {"P", 1}, {"P", 3}}, "P: MIN=1 MAX=31 AVG=9.250000\r\n"},
        FileCase{"AllZeroSamplesWriteTheCount", {{"Z", 0}, {"Z", 0}}, "Z: 2\r\n"},
        FileCase{"ZeroAverageWithNonZeroExtremes", {{"N", -5}, {"N", 5}}, "N: MIN=-5 MAX=5 AVG=0.000000\r\n"},
        FileCase{
            "LargeSample", {{"Buffer_Length", 131072}}, "Buffer_Length: MIN=131072 MAX=131072 AVG=131072.000000\r\n"},
        // An Increment counts towards the average's divisor of a later Add.
        FileCase{"IncrementThenAdd", {{"X", {}}, {"X", 10}}, "X: MIN=10 MAX=10 AVG=5.000000\r\n"},
        FileCase{"MixedNames",
                 {{"Total", {}}, {"Buffer_Length", 100}, {"Buffer_Length", 200}, {"Total_Flights", {}}},
                 "Buffer_Length: MIN=100 MAX=200 AVG=150.000000\r\nTotal: 1\r\nTotal_Flights: 1\r\n"}),
    testing::CaseName());

TEST_F(StatManagerTest, CountsAnswerTheNewCount) {
  stats.startWithPeriod(dir.file("stats.txt"), NEVER);
  EXPECT_EQ(stats.Increment("Total"), 1);
  EXPECT_EQ(stats.Increment("Total"), 2);
  EXPECT_EQ(stats.Increment("total"), 1);  // names are case-sensitive
  // Add answers how many times the name has been counted, not the sample or the sum: two
  // increments plus this call make 3.
  EXPECT_EQ(stats.Add("Total", 7), 3);
  EXPECT_EQ(stats.Add("Buffer_Length", 7), 1);
  stats.Stop();
}

TEST_F(StatManagerTest, OffAnswersZeroAndWritesNothing) {
  // Nothing has been started yet, so counts are answered with 0, and Stop() still succeeds without
  // printing or creating a file.
  EXPECT_EQ(stats.Increment("Total"), 0);
  EXPECT_EQ(stats.Add("Buffer_Length", 5), 0);
  EXPECT_TRUE(stats.Stop());
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(StatManagerTest, StartPrintsItsLineAndStopWritesBeforeTheFirstPeriod) {
  std::string path = dir.file("stats.txt");
  EXPECT_TRUE(stats.Start(path, 60));
  stats.Increment("Total");
  // Start() itself creates no file; with a 60 second period, the dump made by Stop() is the first.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(stats.Stop());
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Starting stat reporting to " + path + " every 60 seconds",
                                                       "Dumping stats to " + path}));
  EXPECT_EQ(dir.read("stats.txt"),
            "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:13:20 UTC 2023\r\nTotal: 1\r\n\n");
}

TEST_F(StatManagerTest, TimerRewritesTheFileEveryPeriod) {
  std::string path = dir.file("stats.txt");
  stats.startWithPeriod(path, 10ms);
  stats.Increment("Total");
  // The deadline keeps a timer that never fires from hanging the test; the assertion after the
  // loop then reports it.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (count("Dumping stats to " + path) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(count("Dumping stats to " + path), 2u);
  // Counted after at least two dumps: the final 2 shows that a dump does not reset the counters
  // and that Stop() writes the latest value.
  stats.Increment("Total");
  stats.Stop();
  EXPECT_EQ(dir.read("stats.txt"),
            "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:13:20 UTC 2023\r\nTotal: 2\r\n\n");
}

TEST_F(StatManagerTest, UnwritableFileReportsAndTheNextDumpTriesAgain) {
  // The parent directory does not exist yet, so the first dumps fail to open the file.
  std::string path = dir.file("later/stats.txt");
  stats.startWithPeriod(path, 10ms);
  stats.Increment("Total");
  ASSERT_TRUE(console.waitForLine(path + " (No such file or directory)", 10s));
  // From here a later timer dump can succeed without restarting the manager.
  std::filesystem::create_directory(dir.path() / "later");
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // The file can exist while a dump is still filling it, so it is read only after Stop().
  stats.Stop();
  EXPECT_EQ(dir.read("later/stats.txt"),
            "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:13:20 UTC 2023\r\nTotal: 1\r\n\n");
}

TEST_F(StatManagerTest, EmptyFileNameTurnsCountingOnAndEveryDumpFails) {
  stats.Start("", 60);
  EXPECT_EQ(stats.Increment("Total"), 1);
  stats.Stop();
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Starting stat reporting to  every 60 seconds",
                                                       "Dumping stats to ", " (No such file or directory)"}));
}

TEST_F(StatManagerTest, AfterStopCountingGoesOnButNothingIsWritten) {
  stats.startWithPeriod(dir.file("stats.txt"), NEVER);
  stats.Increment("Total");
  stats.Stop();
  // Removing the file and clearing the console make any further dump visible, since the first
  // Stop() has already left traces in both.
  std::filesystem::remove(dir.file("stats.txt"));
  console.clear();
  // The answer is 2 because stopping neither clears the counters nor turns counting off.
  EXPECT_EQ(stats.Increment("Total"), 2);
  EXPECT_TRUE(stats.Stop());
  EXPECT_EQ(console.text(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("stats.txt")));
}

TEST_F(StatManagerTest, ConcurrentCountsAreNotLost) {
  // A 1 ms period makes dumps overlap with the counting threads.
  stats.startWithPeriod(dir.file("stats.txt"), 1ms);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 1; i <= 1000; ++i) {
        stats.Increment("Total");
        stats.Add("Sample", i);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  stats.Stop();
  std::string file = dir.read("stats.txt");
  EXPECT_NE(file.find("Sample: MIN=1 MAX=1000 AVG="), std::string::npos) << file;
  // Four threads with 1000 increments each give 4000; one lost update would change the number.
  EXPECT_NE(file.find("Total: 4000\r\n"), std::string::npos) << file;
}

// Handles and names counting the same counters on many threads at once: no count is lost, a
// handle's counts add to the answers of Increment, and a handle never counted writes nothing.
TEST_F(StatManagerTest, HandlesOnManyThreadsLoseNoCountAndWriteTheSameText) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 20000;
  std::string path = dir.file("stats.txt");
  stats.startWithPeriod(path, 1ms);  // dumps run meanwhile
  StatManager::Counter total = stats.counter("Total");
  StatManager::Counter ok = stats.counter("Total_OK");
  // This handle is never incremented, so the exact comparison below fails if its name shows up in
  // the file.
  stats.counter("Total_Fixed");
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // The handles total and ok are shared by reference, but t is captured by value because the
    // loop changes it while threads are running.
    threads.emplace_back([&, t] {
      // Requested inside the thread, so four threads at a time ask for the same name concurrently
      // and must end up on one counter.
      StatManager::Counter own = stats.counter(t % 2 == 0 ? "DF20 BDS 4,0" : "DF21 BDS 4,0");
      for (int i = 0; i < ROUNDS; ++i) {
        total.increment();
        if (i % 4 == 0) ok.increment();
        own.increment();
        if (i % 1000 == 0) stats.Increment("Total");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each thread counts by name 20000 / 1000 = 20 times, 160 over 8 threads. With 160000 handle
  // counts and the one Increment below, Total reaches 160161.
  constexpr int BY_NAME = THREADS * (ROUNDS / 1000);
  EXPECT_EQ(stats.Increment("Total"), THREADS * ROUNDS + BY_NAME + 1);
  clock.advance(60'000);
  stats.Stop();
  EXPECT_EQ(dir.read("stats.txt"),
            "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:14:20 UTC 2023\r\n"
            "DF20 BDS 4,0: " +
                std::to_string(THREADS / 2 * ROUNDS) + "\r\nDF21 BDS 4,0: " + std::to_string(THREADS / 2 * ROUNDS) +
                "\r\nTotal: " + std::to_string(THREADS * ROUNDS + BY_NAME + 1) +
                "\r\nTotal_OK: " + std::to_string(THREADS * ROUNDS / 4) + "\r\n\n");
}

TEST_F(StatManagerTest, HandlesCountNothingWhileOffAndAddToTheSampleDivisor) {
  // The handle is taken before the start and stays usable after it; only the increment made while
  // off is dropped.
  StatManager::Counter total = stats.counter("Total");
  total.increment();
  EXPECT_EQ(stats.Increment("Total"), 0);
  std::string path = dir.file("stats.txt");
  stats.startWithPeriod(path, NEVER);
  total.increment();
  // One handle increment plus this sample make a count of 2, so the average is 9 / 2 = 4.5 while
  // MIN and MAX see just the 9.
  EXPECT_EQ(stats.Add("Total", 9), 2);
  stats.Stop();
  EXPECT_EQ(dir.read("stats.txt"),
            "Started: Tue Nov 14 22:13:20 UTC 2023\r\nUpdated: Tue Nov 14 22:13:20 UTC 2023\r\n"
            "Total: MIN=9 MAX=9 AVG=4.500000\r\n\n");
}

struct DateCase {
  const char* name;
  // A POSIX TZ string, in which the offset is counted westwards: "CET-1" is one hour ahead of UTC
  // and "EST5" five hours behind.
  const char* zone;
  std::int64_t ms;
  const char* text;
};

class StatDateTest : public StatManagerTest, public ::testing::WithParamInterface<DateCase> {};

// English names whatever the locale, two-digit day, the local zone's abbreviation.
TEST_P(StatDateTest, WritesTheLocalTimeWithTheZoneAbbreviation) {
  // Zone and clock are set before the start so that "Started:" already reflects them; the clock
  // then stands still, which makes both lines carry the same text.
  setTimeZone(GetParam().zone);
  clock.set(GetParam().ms);
  stats.startWithPeriod(dir.file("stats.txt"), NEVER);
  stats.Stop();
  std::string expected = std::string("Started: ") + GetParam().text + "\r\nUpdated: " + GetParam().text + "\r\n\n";
  EXPECT_EQ(dir.read("stats.txt"), expected);
}

// The CET rule spells out its own switch dates, the last Sundays of March and October, so one
// string yields CET in November and CEST in June. In the Est case, 23:59:59 UTC becomes 18:59:59,
// and the last case pins the zero-padded day "01".
INSTANTIATE_TEST_SUITE_P(Zones, StatDateTest,
                         ::testing::Values(DateCase{"Utc", "UTC", 1'700'000'000'000, "Tue Nov 14 22:13:20 UTC 2023"},
                                           DateCase{"CetWinter", "CET-1CEST,M3.5.0,M10.5.0/3", 1'700'000'000'000,
                                                    "Tue Nov 14 23:13:20 CET 2023"},
                                           DateCase{"CestSummer", "CET-1CEST,M3.5.0,M10.5.0/3", 1'688'000'000'000,
                                                    "Thu Jun 29 02:53:20 CEST 2023"},
                                           DateCase{"Est", "EST5", 1'704'067'199'000, "Sun Dec 31 18:59:59 EST 2023"},
                                           DateCase{"UtcSingleDigitDay", "UTC", 1'767'225'600'000,
                                                    "Thu Jan 01 00:00:00 UTC 2026"}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux
