#include <gtest/gtest.h>

#include <string>

#include "helpers/CaseName.h"
#include "support/JsonBuilder.h"

namespace planemux {
namespace {

Json build(const std::string& text) {
  JsonBuilder builder;
  EXPECT_TRUE(Json::sax_parse(text, &builder));
  EXPECT_EQ(builder.depth(), 0u);
  return builder.take();
}

// An object of `members` keys, then every third of them again with a new value.
std::string objectWithRepeats(int members) {
  std::string text = "{";
  for (int k = 0; k < members; ++k) text += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  for (int k = 0; k < members; k += 3) text += "\"k" + std::to_string(k) + "\":[" + std::to_string(k) + "],";
  text.back() = '}';
  return text;
}

struct TreeCase {
  const char* name;
  std::string text;
};

class JsonBuilderTest : public ::testing::TestWithParam<TreeCase> {};

// The library's own tree compares its objects member by member in order, so the same place and
// value of every member is asked for.
TEST_P(JsonBuilderTest, BuildsTheTreeTheLibraryParses) {
  const Json built = build(GetParam().text);
  const Json parsed = Json::parse(GetParam().text);
  EXPECT_EQ(built, parsed) << built.dump() << "\n" << parsed.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonBuilderTest,
    ::testing::Values(TreeCase{"Scalars", R"([null,true,false,0,-1,18446744073709551615,-9223372036854775808,1.5,
                                             -0.0,1e300,"",  "\u00e9\n"])"},
                      TreeCase{"AScalarAlone", "42"},
                      TreeCase{"Nesting", R"({"a":{"b":[1,{"c":[]},[[{}]]],"d":{}},"e":[[[]]],"f":{"g":{"h":null}}})"},
                      TreeCase{"ARepeatedKeyKeepsItsPlaceAndTheLastValue", R"({"a":1,"b":2,"a":{"x":3},"c":4,"a":5})"},
                      TreeCase{"RepeatedKeysOfAnObjectBelowTheIndex", objectWithRepeats(15)},
                      TreeCase{"RepeatedKeysOfAnObjectAtTheIndex", objectWithRepeats(16)},
                      TreeCase{"RepeatedKeysOfALargeObject", objectWithRepeats(1000)},
                      TreeCase{"LargeObjectsInsideLargeObjects",
                               "{\"x\":" + objectWithRepeats(40) + ",\"y\":[" + objectWithRepeats(40) + "," +
                                   objectWithRepeats(20) + "],\"x\":" + objectWithRepeats(17) + "}"}),
    testing::CaseName());

}  // namespace
}  // namespace planemux
