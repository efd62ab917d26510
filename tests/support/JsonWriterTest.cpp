/*
 * Pins the exact text JsonWriter produces by chaining begin, key, value and end calls and
 * comparing the accumulated text with a literal. The cases cover comma placement, string escaping,
 * integer limits, float spelling and splicing a tree's members into an open object. Some checks
 * also go through the Json tree, by parsing the output or by writing a Json value, so that both
 * routes agree on one format.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "helpers/CaseName.h"
#include "support/Json.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

TEST(StreamingJsonWriterTest, PlacesCommasBetweenMembersAndElementsAtEveryDepth) {
  JsonWriter out;
  out.beginArray();
  // A value straight after key() takes no comma, while the next key() does, even when the value
  // before it was an empty container.
  out.beginObject().key("a").integer(1).key("b").beginArray().endArray().key("c").beginObject().endObject();
  out.key("d").beginArray().integer(-2).null().boolean(false).beginObject().key("e").string("").endObject().endArray();
  out.endObject();
  // Closing an inner array must bring back the outer array's comma state: the empty array is
  // followed by a comma, giving [[],[3]].
  out.beginArray().beginArray().endArray().beginArray().integer(3).endArray().endArray();
  out.boolean(true);
  out.endArray();
  EXPECT_EQ(out.text(), R"([{"a":1,"b":[],"c":{},"d":[-2,null,false,{"e":""}]},[[],[3]],true])");
  EXPECT_TRUE(Json::accept(out.text()));
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string json;
};

class StringEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscapeTest, EscapesValuesAndKeysAlike) {
  // The same text goes through three routes, as a streamed value, as an object key and as a Json
  // tree, and all must give identical escapes.
  EXPECT_EQ(JsonWriter().string(GetParam().text).text(), GetParam().json);
  EXPECT_EQ(JsonWriter().beginObject().anyKey(GetParam().text).integer(1).endObject().text(),
            "{" + GetParam().json + ":1}");
  EXPECT_EQ(writeJson(Json(GetParam().text)), GetParam().json);
}

// The control-character case passes a length of 4 because its first byte is NUL, which would
// otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringEscapeTest,
    ::testing::Values(EscapeCase{"Empty", "", R"("")"},
                      EscapeCase{"QuoteAndBackslashButNotSlash", "a\"b\\c/", R"("a\"b\\c/")"},
                      EscapeCase{"ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                      EscapeCase{"OtherControlsAsUnicodeDeleteAsItIs", std::string("\x00\x01\x1f\x7f", 4),
                                 "\"\\u0000\\u0001\\u001f\x7f\""},
                      EscapeCase{"Utf8AndBrokenBytesPassAsTheyAre", "Z\xc3\xbcrich \xe2\x9c\x88 \xff\xc3",
                                 "\"Z\xc3\xbcrich \xe2\x9c\x88 \xff\xc3\""},
                      EscapeCase{"EscapesBetweenPlainRuns", "ab\ncd\"", R"("ab\ncd\"")"}),
    testing::CaseName());

TEST(StreamingJsonWriterTest, IntegersOfEveryWidth) {
  JsonWriter out;
  out.beginArray().integer(0).integer(-1).integer(std::numeric_limits<std::int64_t>::min());
  // The largest unsigned value does not fit in std::int64_t, so it reaches the writer wrapped in a
  // Json value.
  out.integer(std::numeric_limits<std::int64_t>::max()).value(Json(std::numeric_limits<std::uint64_t>::max()));
  out.endArray();
  EXPECT_EQ(out.text(), "[0,-1,-9223372036854775808,9223372036854775807,18446744073709551615]");
}

// A float writes the shortest text that reads back as the same float, not the digits of the
// double it widens to.
TEST(StreamingJsonWriterTest, FloatsWriteInTheirOwnWidth) {
  // The neighbours 9999999.0 and 1.0E7 pin where plain digits give way to an exponent.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.82f, "0.82"},
               {1013.2f, "1013.2"},
               {-5.2f, "-5.2"},
               {0.0f, "0.0"},
               {-0.0f, "-0.0"},
               {1.0e7f, "1.0E7"},
               {9999999.0f, "9999999.0"},
               {5.0e-4f, "5.0E-4"},
               {std::numeric_limits<float>::max(), "3.4028235E38"},
               {std::numeric_limits<float>::lowest(), "-3.4028235E38"},
               {std::numeric_limits<float>::min(), "1.1754944E-38"},
               {std::numeric_limits<float>::quiet_NaN(), "null"},
               {-std::numeric_limits<float>::infinity(), "null"}};
  for (const auto& item : cases) EXPECT_EQ(JsonWriter().number(item.value).text(), item.text);
  EXPECT_EQ(JsonWriter().number(static_cast<double>(0.82f)).text(), "0.8199999928474426");
  // Every 40009th bit pattern of the finite positive floats reads back as itself.
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 40009) {
    const float value = std::bit_cast<float>(bits);
    const std::string text = JsonWriter().number(value).take();
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
  }
}

TEST(StreamingJsonWriterTest, NonFiniteNumbersAreWrittenAsNull) {
  JsonWriter out;
  out.beginArray().number(std::nan("")).number(std::numeric_limits<double>::infinity());
  out.number(-std::numeric_limits<float>::infinity()).number(1.5).endArray();
  EXPECT_EQ(out.text(), "[null,null,null,1.5]");
}

TEST(StreamingJsonWriterTest, MembersOfATreeJoinTheOpenObject) {
  JsonWriter out;
  // members() adds the tree's pairs without braces of their own, so commas are needed both before
  // "client" and before "last".
  out.beginObject().key("first").integer(1).members(Json{{"client", "Trackiva"}, {"user_key", ""}});
  out.key("last").beginArray().endArray().endObject();
  EXPECT_EQ(out.text(), R"({"first":1,"client":"Trackiva","user_key":"","last":[]})");
}

}  // namespace
}  // namespace planemux
