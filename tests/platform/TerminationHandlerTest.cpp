/*
 * Sends real stop signals to the test process and checks that the handler turns them into one run
 * of its task on another thread. The handler lives in an inner block, so its destructor has
 * finished before the signal dispositions are checked.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/TerminationHandler.h"
#include "support/StopSignal.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

// Passing null as the new action makes sigaction report the current one without changing it.
bool hasDefaultDisposition(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

class TerminationHandlerTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationHandlerTest, RunsTheTaskOnceOnItsOwnThread) {
  std::atomic<int> runs{0};
  std::thread::id taskThread;
  StopSignal ran;
  {
    TerminationHandler handler([&] {
      taskThread = std::this_thread::get_id();
      runs.fetch_add(1);
      ran.raise();
    });
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    ASSERT_TRUE(ran.waitFor(10s));
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);  // a second request changes nothing
    // Gives a wrongly started second run time to show in the count before the handler goes away.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(runs.load(), 1);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  EXPECT_TRUE(hasDefaultDisposition(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationHandlerTest, ::testing::Values(SIGINT, SIGHUP, SIGTERM),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

TEST(TerminationHandlerLifeTest, WithoutARequestTheTaskNeverRuns) {
  std::atomic<int> runs{0};
  {
    TerminationHandler handler([&] { runs.fetch_add(1); });
  }
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(hasDefaultDisposition(SIGTERM));
}

}  // namespace
}  // namespace planemux
