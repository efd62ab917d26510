/*
 * Checks the text filter for console output: printable ASCII and well-formed UTF-8 pass unchanged,
 * while control characters and broken UTF-8 come out as visible escapes. Each table row gives an
 * input and the exact text expected for it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/ConsoleText.h"

namespace planemux {
namespace {

struct SafeCase {
  const char* name;
  // A std::string rather than a C string, because one case holds a zero byte in the middle.
  std::string text;
  std::string shown;
};
// googletest calls this when it prints a parameter, so the case name appears instead of raw
// control bytes.
void PrintTo(const SafeCase& c, std::ostream* out) { *out << c.name; }

class ConsoleSafeTest : public ::testing::TestWithParam<SafeCase> {};

TEST_P(ConsoleSafeTest, ShowsControlsAndBrokenUtf8AsEscapes) {
  EXPECT_EQ(consoleSafe(GetParam().text), GetParam().shown);
}

// Line feed, carriage return and tab get their short escapes; other rejected bytes become \x and
// two capital hex digits, one escape per byte. U+009B is the bytes C2 9B, a control, so both are
// escaped, while U+00A0, C2 A0, stays. Literals are split where a following digit or letter would
// otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Texts, ConsoleSafeTest,
                         ::testing::Values(SafeCase{"PlainAsciiUnchanged", "KLM1234 squawk 7700 (Emergency)",
                                                    "KLM1234 squawk 7700 (Emergency)"},
                                           SafeCase{"Utf8Unchanged", "J\xc3\xbcrgen \xe2\x96\xb2 \xf0\x9f\x9b\xa9",
                                                    "J\xc3\xbcrgen \xe2\x96\xb2 \xf0\x9f\x9b\xa9"},
                                           SafeCase{"LineBreaksAndTab", "a\r\nb\tc", "a\\r\\nb\\tc"},
                                           SafeCase{"TerminalEscape", "\x1b[2Jgone", "\\x1B[2Jgone"},
                                           SafeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
                                           SafeCase{"C1Control",
                                                    "a\xc2\x9b"
                                                    "31m",
                                                    "a\\xC2\\x9B31m"},
                                           SafeCase{"NoBreakSpaceIsPrintable",
                                                    "a\xc2\xa0"
                                                    "b",
                                                    "a\xc2\xa0"
                                                    "b"},
                                           SafeCase{"LoneContinuationByte", "a\x80z", "a\\x80z"},
                                           SafeCase{"TruncatedSequence", "a\xe2\x96", "a\\xE2\\x96"},
                                           SafeCase{"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
                                           SafeCase{"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
                                           SafeCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace planemux
