/*
 * Specifies two text helpers by example: splitting a line at commas and replacing malformed UTF-8
 * with U+FFFD. The splitting tests compare whole field lists, while the UTF-8 table pairs raw
 * input bytes with the exact output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Text.h"

namespace planemux {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SplitAtCommasTest, DropsEmptyFieldsOnlyAtTheEnd) {
  // Five fields arise here; the last two are empty and dropped, while the empty one between "a"
  // and "b" stays.
  EXPECT_THAT(splitAtCommas("a,,b,,"), ElementsAre("a", "", "b"));
  EXPECT_THAT(splitAtCommas(",a"), ElementsAre("", "a"));
  EXPECT_THAT(splitAtCommas("\"x,y\",z"), ElementsAre("\"x", "y\"", "z"));  // no quoting
}

TEST(SplitAtCommasTest, ALineWithoutACommaIsOneFieldEvenWhenEmpty) {
  EXPECT_THAT(splitAtCommas("MSG"), ElementsAre("MSG"));
  EXPECT_THAT(splitAtCommas(""), ElementsAre(""));
}

// All four fields are empty and trailing, so none remains, whereas an empty line keeps its single
// field.
TEST(SplitAtCommasTest, ALineOfCommasHasNoFields) { EXPECT_THAT(splitAtCommas(",,,"), IsEmpty()); }

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Case {
  std::string name;
  std::string input;
  std::string expected;
};

class ReplaceMalformedUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ReplaceMalformedUtf8Test, ReplacesEachMaximalMalformedPartOnce) {
  EXPECT_EQ(replaceMalformedUtf8(GetParam().input), GetParam().expected);
}

// A cut-off but valid beginning counts as one part: E2 82 yields one mark. E0 cannot be followed
// by 80, so E0 80 80 yields three, one per byte; ED A0 and F4 90 break up likewise. Hex escapes
// swallow following hex digits, so text directly after one must start with another character, such
// as "z" or "!".
INSTANTIATE_TEST_SUITE_P(
    Sequences, ReplaceMalformedUtf8Test,
    ::testing::Values(Utf8Case{"AsciiUnchanged", "EHAM", "EHAM"},
                      Utf8Case{"WellFormedUnchanged", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      Utf8Case{"LoneContinuationByte", "a\x80z", std::string("a") + R + "z"},
                      Utf8Case{"ByteThatStartsNothing", "\xFF\xC0\xC1", std::string(R) + R + R},
                      Utf8Case{"SequenceCutAtTheEnd", "KL\xE2\x82", std::string("KL") + R},
                      Utf8Case{"SequenceCutByAscii", "\xE2\x82Z", std::string(R) + "Z"},
                      Utf8Case{"OverlongThreeByteForm", "\xE0\x80\x80", std::string(R) + R + R},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", std::string(R) + R + R},
                      Utf8Case{"PastTheLastCodePoint", "\xF4\x90\x80\x80", std::string(R) + R + R + R},
                      Utf8Case{"FourByteCutShort", "\xF0\x9F\x98!", std::string(R) + "!"},
                      Utf8Case{"CallsignWithBadBytes", "KL\xFFM\xC3", std::string("KL") + R + "M" + R}),
    [](const ::testing::TestParamInfo<Utf8Case>& c) { return c.param.name; });

}  // namespace
}  // namespace planemux
