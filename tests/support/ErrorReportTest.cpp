#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "helpers/CaseName.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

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

struct ReportCase {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorReportTextTest : public ::testing::TestWithParam<ReportCase> {};

// Messages quote what a peer sent; the terminal and the error file get its control characters escaped.
TEST_P(ErrorReportTextTest, WritesControlCharactersEscaped) {
  const NumberFormatError error(GetParam().message);
  const std::string expected = std::string("planemux::NumberFormatError: ") + GetParam().shown;
  ::testing::internal::CaptureStderr();
  reportError(error);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected + "\n");
  EXPECT_EQ(describeError(error), expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, ErrorReportTextTest,
                         ::testing::Values(ReportCase{"PrintableUnchanged", "For input string: \"5.5f\"",
                                                      "For input string: \"5.5f\""},
                                           ReportCase{"EscapeAndCarriageReturn", "For input string: \"\x1B[2J\r12\"",
                                                      "For input string: \"\\x1B[2J\\x0D12\""},
                                           ReportCase{"TabLineFeedAndDelete", "a\tb\nc\x7F", "a\\x09b\\x0Ac\\x7F"}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux
