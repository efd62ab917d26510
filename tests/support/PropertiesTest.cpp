#include "support/Numbers.h"
#include "support/Properties.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace planemux {
namespace {

struct LongCase {
  std::string text;
  std::optional<std::int64_t> value;  // none: the text does not parse
};

class ParseDecimalLongTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(ParseDecimalLongTest, ReadsSignAndDigitsOnly) {
  if (GetParam().value) {
    EXPECT_EQ(parseDecimalLong(GetParam().text), *GetParam().value);
    return;
  }
  try {
    parseDecimalLong(GetParam().text);
    FAIL() << "parsed";
  } catch (const NumberFormatError& error) {
    EXPECT_EQ(std::string(error.what()), "For input string: \"" + GetParam().text + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalLongTest,
    ::testing::Values(LongCase{"131072", 131072}, LongCase{"+5", 5}, LongCase{"-7", -7}, LongCase{"007", 7},
                      LongCase{"9223372036854775807", INT64_MAX}, LongCase{"-9223372036854775808", INT64_MIN},
                      LongCase{"9223372036854775808", std::nullopt}, LongCase{"", std::nullopt},
                      LongCase{"-", std::nullopt}, LongCase{"+", std::nullopt}, LongCase{"+-1", std::nullopt},
                      LongCase{" 1", std::nullopt}, LongCase{"1 ", std::nullopt}, LongCase{"abc", std::nullopt},
                      LongCase{"1e3", std::nullopt}, LongCase{"0x10", std::nullopt}));

TEST(ParseDecimalIntTest, StopsAtThe32BitRange) {
  EXPECT_EQ(parseDecimalInt("2147483647"), 2147483647);
  EXPECT_EQ(parseDecimalInt("-2147483648"), -2147483647 - 1);
  EXPECT_THROW(parseDecimalInt("2147483648"), NumberFormatError);
}

TEST(PropertiesTest, DefinitionsAreTakenAndTheRestIsKept) {
  Properties::clear();
  auto rest = Properties::applyArguments({"-Dstatfile.name=s.txt", "-v", "-Dbare", "-Da=b=c", "-D", "c.json", "-Dx="});
  EXPECT_EQ(rest, (std::vector<std::string>{"-v", "-D", "c.json"}));
  EXPECT_EQ(Properties::get("statfile.name"), "s.txt");
  EXPECT_EQ(Properties::get("bare"), "");
  EXPECT_EQ(Properties::get("a"), "b=c");
  EXPECT_EQ(Properties::get("x"), "");
  EXPECT_EQ(Properties::get("missing"), std::nullopt);
}

}  // namespace
}  // namespace planemux
