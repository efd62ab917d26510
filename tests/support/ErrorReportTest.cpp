#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {
namespace {

// The console line goes to standard error here, where the death test can see it after the report.
void exitWithConsoleOnStandardError() {
  Console::setSink([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  exitOnOutOfMemory(std::bad_alloc(), "AVRClientThread");
}

TEST(ErrorReportDeathTest, RunningOutOfMemoryReportsNamesTheOwnerAndExitsWithOne) {
  EXPECT_EXIT(exitWithConsoleOnStandardError(), ::testing::ExitedWithCode(1),
              "std::bad_alloc: std::bad_alloc\nAVRClientThread OutOfMemory\n");
}

}  // namespace
}  // namespace planemux
