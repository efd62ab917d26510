/*
 * Checks on a manual clock when a feed counts as silent, and which console lines that brings: the
 * watch expires once the clock is more than 60 s past the last reset, prints its line and starts a
 * new period by itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "inputs/SilenceWatch.h"

namespace planemux {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SilenceWatchTest, ExpiresOnceJustPastSixtySecondsAndStartsAgain) {
  testing::ManualClock clock;
  testing::ConsoleCapture console;
  SilenceWatch watch(clock);
  watch.reset();
  clock.advance(SilenceWatch::SILENCE_MS);
  EXPECT_FALSE(watch.expired());  // exactly 60 s is not yet silence
  clock.advance(1);
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(watch.expired());  // the next 60 s have begun
  EXPECT_THAT(console.lines(), ElementsAre("No data for 60 seconds, reconnecting..."));
}

TEST(SilenceWatchTest, DataPutsTheExpiryOff) {
  testing::ManualClock clock;
  testing::ConsoleCapture console;
  SilenceWatch watch(clock);
  watch.reset();
  clock.advance(SilenceWatch::SILENCE_MS - 1);
  watch.reset();
  // 119998 ms have passed in all, but only 59999 since the second reset, which is what counts.
  clock.advance(SilenceWatch::SILENCE_MS - 1);
  EXPECT_FALSE(watch.expired());
  EXPECT_THAT(console.lines(), IsEmpty());
}

TEST(SilenceWatchTest, AFailedAttemptSaysWhenTheNextComes) {
  testing::ConsoleCapture console;
  SilenceWatch::printFailedAttempt("Connection refused", 15);
  EXPECT_THAT(console.lines(), ElementsAre("Can't connect: Connection refused, reconnecting in 15 seconds..."));
}

}  // namespace
}  // namespace planemux
