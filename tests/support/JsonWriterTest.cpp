#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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
  out.beginObject().key("a").integer(1).key("b").beginArray().endArray().key("c").beginObject().endObject();
  out.key("d").beginArray().integer(-2).null().boolean(false).beginObject().key("e").string("").endObject().endArray();
  out.endObject();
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
  EXPECT_EQ(JsonWriter().string(GetParam().text).text(), GetParam().json);
  EXPECT_EQ(JsonWriter().beginObject().key(GetParam().text).integer(1).endObject().text(),
            "{" + GetParam().json + ":1}");
  EXPECT_EQ(writeJson(Json(GetParam().text)), GetParam().json);
}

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
  out.integer(std::numeric_limits<std::int64_t>::max()).value(Json(std::numeric_limits<std::uint64_t>::max()));
  out.endArray();
  EXPECT_EQ(out.text(), "[0,-1,-9223372036854775808,9223372036854775807,18446744073709551615]");
}

TEST(StreamingJsonWriterTest, FloatsWriteAsFloatJsonWritesThem) {
  const float values[] = {0.82f,
                          1013.2f,
                          -5.2f,
                          0.0f,
                          -0.0f,
                          1.0e7f,
                          9999999.0f,
                          5.0e-4f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (float value : values) {
    SCOPED_TRACE(formatFloat(value));
    EXPECT_EQ(JsonWriter().number(value).text(), writeJson(floatJson(value)));
  }
  // Every 40009th float bit pattern of the finite range.
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 40009) {
    float value = std::bit_cast<float>(bits);
    ASSERT_EQ(JsonWriter().number(value).text(), writeJson(floatJson(value))) << formatFloat(value);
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
  out.beginObject().key("first").integer(1).members(Json{{"client", "Trackiva"}, {"user_key", ""}});
  out.key("last").beginArray().endArray().endObject();
  EXPECT_EQ(out.text(), R"({"first":1,"client":"Trackiva","user_key":"","last":[]})");
}

}  // namespace
}  // namespace planemux
