/*
 * Checks two escapers: one makes text fit for XML and HTML, the other percent-encodes it for URLs.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/MarkupText.h"

namespace planemux {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  std::string escaped;
};
void PrintTo(const TextCase& testCase, std::ostream* out) { *out << testCase.name; }

class MarkupTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MarkupTextTest, TextIsSafeForXmlAndHtml) { EXPECT_EQ(escapeMarkup(GetParam().text), GetParam().escaped); }

INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupTextTest,
    ::testing::Values(TextCase{"LettersDigitsBlanksUnchanged", "UAL 123 $\\-./", "UAL 123 $\\-./"},
                      TextCase{"MarkupCharacters", "<a href=\"x\" t='y'>&amp;</a>",
                               "&lt;a href=&quot;x&quot; t=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"},
                      TextCase{"CdataEnd", "]]>", "]]&gt;"},
                      TextCase{"ControlCharactersDropped", std::string("a\0b\x01\x1f\tc\r\nd", 11), "ab\tc\r\nd"},
                      TextCase{"WellFormedUtf8Kept", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xA9",
                               "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xA9"},
                      TextCase{"StrayBytesReplaced",
                               "a\x80"
                               "b\xFF",
                               "a\xEF\xBF\xBD"
                               "b\xEF\xBF\xBD"},
                      TextCase{"TruncatedSequence", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"OverlongForm", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"NonCharacter", "\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PercentEncodeTest, OnlyUnreservedCharactersStay) {
  EXPECT_EQ(percentEncode("PH-BXA_1.2~"), "PH-BXA_1.2~");
  // Encoding works byte by byte with capital hex digits, so the bytes C3 BC become %C3%BC, and a
  // blank becomes %20 rather than a plus sign.
  EXPECT_EQ(percentEncode("a b&c=d/e?\"<>\xC3\xBC"), "a%20b%26c%3Dd%2Fe%3F%22%3C%3E%C3%BC");
}

}  // namespace
}  // namespace planemux
