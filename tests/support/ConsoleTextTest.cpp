#include <gtest/gtest.h>

#include <string>

#include "support/ConsoleText.h"

namespace planemux {
namespace {

struct EscapeCase {
  const char* name;
  std::string outside;
  std::string shown;
};

class ConsoleTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ConsoleTextTest, EscapesWhatCouldRewriteTheTerminal) {
  EXPECT_EQ(escapeForConsole(GetParam().outside), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleTextTest,
    ::testing::Values(EscapeCase{"PrintableAsciiUnchanged", R"({"App":"ForeFlight","GDL90":{"port":4000}} \ ~)",
                                 R"({"App":"ForeFlight","GDL90":{"port":4000}} \ ~)"},
                      EscapeCase{"EmptyText", "", ""},
                      EscapeCase{"TwoThreeAndFourByteCharactersUnchanged", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                 "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      EscapeCase{"EscapeSequence", "\x1B[2Jx", "\\x1B[2Jx"},
                      EscapeCase{"LineEndsAndTab", "a\r\n\tb", "a\\x0D\\x0A\\x09b"},
                      EscapeCase{"NulAndDel", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
                      EscapeCase{"C1ControlCharacter",
                                 "\xC2\x9B"
                                 "2J \xC2\xA0",
                                 "\\xC2\\x9B2J \xC2\xA0"},
                      EscapeCase{"LoneContinuationByte", "a\x80z", "a\\x80z"},
                      EscapeCase{"TruncatedSequence", "\xE2\x82z", "\\xE2\\x82z"},
                      EscapeCase{"OverlongForm", "\xC0\xAF", "\\xC0\\xAF"},
                      EscapeCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      EscapeCase{"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace planemux
