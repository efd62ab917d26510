#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "helpers/HttpPeer.h"
#include "outputs/PeriodicOutput.h"
#include "outputs/PostingFixture.h"
#include "outputs/RestOutput.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpPeer;
using ::testing::IsEmpty;
using testing::PostingTest;

constexpr const char* PROBE_STOP_LINE = "[STOP] Thread for probe has been finished";

// A kind whose passes the test watches, holds back or makes fail.
class ProbeOutput final : public PeriodicOutput {
 public:
  ProbeOutput(IAirplaneController& controller, HttpClient& http, Timing timing = {})
      : PeriodicOutput("probe", PROBE_STOP_LINE, INTERVAL, controller, http, timing) {}
  ~ProbeOutput() override {
    release();
    endWorker();
  }

  bool configure() override {
    readInterval();
    return true;
  }
  bool beginWork() override {
    if (failBegin) throw std::runtime_error("cannot begin");
    return true;
  }
  std::vector<std::int64_t> passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
  }
  // Returns false when the limit runs out first. The predicate is tested under the lock before
  // sleeping, so a pass recorded before the call is not missed.
  bool waitForPasses(std::size_t count, std::chrono::milliseconds limit = 5s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return passes_.size() >= count; });
  }
  // A pass looks at the flag when it reaches its wait, so a test that wants to catch the first
  // pass calls this before Start.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    // Notified after the lock is dropped, so the woken pass can take the mutex at once. A test
    // thread in waitForPasses may sleep on the same condition variable, hence notify_all.
    changed_.notify_all();
  }

  bool failBegin = false;   // set before Start
  bool failPasses = false;  // set before the passes

 private:
  // Records the pass before it can block or throw, so held and failed passes count in passes()
  // too. Waiting gives up the mutex, which lets the test read the list and call release() while
  // the pass hangs.
  void runPass(std::int64_t now) override {
    std::unique_lock lock(mutex_);
    passes_.push_back(now);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    if (failPasses) throw std::runtime_error("pass failed");
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::int64_t> passes_;  // guarded by mutex_
  bool held_ = false;                 // guarded by mutex_
};

class PeriodicOutputTest : public PostingTest {
 protected:
  // The output comes back unconfigured: tests that drive tick() themselves call configure() first,
  // while those that use Start leave it out.
  std::unique_ptr<ProbeOutput> probe(std::map<std::string, std::string> settings, PeriodicOutput::Timing timing = {}) {
    auto output = std::make_unique<ProbeOutput>(table, http, timing);
    output->params = std::move(settings);
    return output;
  }
};

TEST_F(PeriodicOutputTest, TheFirstPassRunsAtOnceAndEachFurtherOneWhenMoreThanTheIntervalHasPassed) {
  auto output = probe({{"interval", "10"}});
  ASSERT_TRUE(output->configure());
  const std::int64_t start = clock.nowMs();
  // Ticks a second apart, as the worker makes them.
  for (int second = 0; second <= 32; ++second) {
    clock.set(start + second * 1000);
    output->tick();
  }
  EXPECT_THAT(output->passes(), ElementsAre(start, start + 11000, start + 22000));
  clock.set(start + 22000 + 10000);
  output->tick();
  EXPECT_EQ(output->passes().size(), 3u) << "exactly the interval is not enough";
  clock.set(start + 22000 + 10001);
  output->tick();
  EXPECT_EQ(output->passes().size(), 4u);
}

// A nullopt setting leaves the interval key out of the entry, which differs from a key with empty
// text: both give 30000 ms, but the empty text is also reported on the console.
struct IntervalCase {
  const char* name;
  std::optional<std::string> setting;
  std::int64_t intervalMs;
  bool reported;
};
void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.name; }

class PeriodicIntervalTest : public PeriodicOutputTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(PeriodicIntervalTest, ReadsTheIntervalInSeconds) {
  const IntervalCase& c = GetParam();
  auto output = probe(c.setting ? std::map<std::string, std::string>{{"interval", *c.setting}}
                                : std::map<std::string, std::string>{});
  EXPECT_TRUE(output->configure());
  EXPECT_EQ(output->intervalMs(), c.intervalMs);
  if (c.reported) {
    EXPECT_THAT(console.lines(),
                ElementsAre("Interval value for rest output is not correct, using 30 seconds instead"));
  } else {
    EXPECT_THAT(console.lines(), IsEmpty());
  }
}

// Zero and negative whole numbers are taken as they are, so -5 becomes -5000 ms with no message.
// The largest 64-bit value times 1000 would overflow, so it is held at the 64-bit maximum, also
// silently. Text that is not a whole number falls back to 30 seconds.
INSTANTIATE_TEST_SUITE_P(Settings, PeriodicIntervalTest,
                         ::testing::Values(IntervalCase{"Absent", std::nullopt, 30000, false},
                                           IntervalCase{"Ten", "10", 10000, false}, IntervalCase{"Zero", "0", 0, false},
                                           IntervalCase{"Negative", "-5", -5000, false},
                                           IntervalCase{"Letters", "abc", 30000, true},
                                           IntervalCase{"Empty", "", 30000, true},
                                           IntervalCase{"Fraction", "1.5", 30000, true},
                                           IntervalCase{"HugeHeldAtTheLimit", "9223372036854775807",
                                                        std::numeric_limits<std::int64_t>::max(), false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The clock moves 1000 ms between ticks, which exceeds a gap of 0 but not the huge one. The first
// pass does not wait for an interval, so the huge setting still gets one.
TEST_F(PeriodicOutputTest, AZeroIntervalRunsAPassOnEveryTickAndAHugeOneOnlyTheFirst) {
  auto every = probe({{"interval", "0"}});
  auto once = probe({{"interval", "9223372036854775807"}});
  every->configure();
  once->configure();
  for (int i = 0; i < 3; ++i) {
    every->tick();
    once->tick();
    clock.advance(1000);
  }
  EXPECT_EQ(every->passes().size(), 3u);
  EXPECT_EQ(once->passes().size(), 1u);
}

// tick() catches the exception and writes its text to stderr, so it does not reach the caller. The
// failed pass still counts as the last one: with ticks 1 to 11 seconds after it, the next runs at
// 11, not at 1 as an immediate retry would.
TEST_F(PeriodicOutputTest, AFailedPassIsReportedAndTheNextFollowsOneIntervalLater) {
  auto output = probe({{"interval", "10"}});
  output->configure();
  output->failPasses = true;
  ::testing::internal::CaptureStderr();
  output->tick();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("pass failed"));
  const std::int64_t first = clock.nowMs();
  ::testing::internal::CaptureStderr();
  // failPasses is still set, so the pass at 11 seconds fails too; its stderr text is captured and
  // dropped.
  for (int second = 1; second <= 11; ++second) {
    clock.set(first + second * 1000);
    output->tick();
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(output->passes(), ElementsAre(first, first + 11000));
}

TEST_F(PeriodicOutputTest, TheWorkerPassesAtOnceAndPrintsItsStopLineOnStop) {
  // The second time is how long Stop waits for the worker. Returning within 1 s therefore shows
  // that the worker ended, not that the 2000 ms ran out.
  auto output = probe({}, {10ms, 2000ms});
  ASSERT_TRUE(output->Start());
  EXPECT_TRUE(output->waitForPasses(1));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(output->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the sleep between ticks ends on Stop";
  EXPECT_THAT(console.lines(), ElementsAre(PROBE_STOP_LINE));
  EXPECT_TRUE(output->Stop());
  EXPECT_THAT(console.lines(), ElementsAre(PROBE_STOP_LINE)) << "a second Stop prints nothing";
}

TEST_F(PeriodicOutputTest, StopDuringAHangingPassReturnsAfterItsWaitAndTheLineFollowsThePass) {
  auto output = probe({}, {10ms, 300ms});
  // Held before Start, so the first pass blocks and Stop runs into its 300 ms limit. Stop still
  // returns true, and the stop line is missing because the worker has not finished; it appears
  // once release() lets the pass end.
  output->hold();
  ASSERT_TRUE(output->Start());
  ASSERT_TRUE(output->waitForPasses(1));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(output->Stop());
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 3s);
  EXPECT_THAT(console.lines(), IsEmpty());
  output->release();
  // The line comes from the worker thread, so the test waits for it rather than reading the
  // console at once.
  EXPECT_TRUE(console.waitForLine(PROBE_STOP_LINE));
}

// Start returns true although beginWork throws, since the exception arises on the worker thread.
// Its text goes to stderr and no pass runs; Stop on the ended worker still returns true.
TEST_F(PeriodicOutputTest, AWorkerThatCannotBeginEndsWithoutItsStopLine) {
  auto output = probe({}, {10ms, 2000ms});
  output->failBegin = true;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(output->Start());
  const auto started = std::chrono::steady_clock::now();
  // Give the worker time to end on its own first.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(output->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("cannot begin"));
  EXPECT_THAT(output->passes(), IsEmpty());
  EXPECT_THAT(console.lines(), IsEmpty());
}

TEST_F(PeriodicOutputTest, StopAbandonsAPostInFlightAndTheWorkerEndsAtOnce) {
  HttpPeer peer(R"({"/": {"stall": 60}})");
  RestOutput output(table, systemHttpClient(), PeriodicOutput::Timing{10ms, 5000ms});
  output.name = "events";
  output.host = "http://127.0.0.1";
  output.port = peer.port();
  output.params = {{"url", "events"}, {"interval", "0"}};
  ASSERT_TRUE(output.Start());
  clock.advance(1000);
  positioned(testing::KNOWN_A);
  // A pass is due whether the worker's first pass came before the aircraft or after it.
  clock.advance(1000);
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen) << "the post reached the peer and hangs there";
  console.clear();
  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(output.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "not the 5000 ms wait";
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(console.lines(),
              ElementsAre("events POST Content-Length=" + std::to_string(seen->body.size()) + " : ERROR",
                          "[STOP] Thread for rest has been finished"));
}

TEST_F(PeriodicOutputTest, DestroyingAnOutputAbandonsAPostInFlight) {
  HttpPeer peer(R"({"/": {"stall": 60}})");
  auto output = std::make_unique<RestOutput>(table, systemHttpClient(), PeriodicOutput::Timing{10ms, 200ms});
  output->host = "http://127.0.0.1";
  output->port = peer.port();
  output->params = {{"url", "events"}, {"interval", "0"}};
  ASSERT_TRUE(output->Start());
  clock.advance(1000);
  positioned(testing::KNOWN_A);  // its events are newer than the output's start
  // A pass is due whether the worker's first pass came before the aircraft or after it.
  clock.advance(1000);
  ASSERT_TRUE(peer.nextRequest()) << "the post reached the peer and hangs there";
  EXPECT_TRUE(output->Stop());
  const auto started = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  output.reset();
  ::testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace planemux
