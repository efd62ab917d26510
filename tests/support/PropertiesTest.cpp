/*
 * Pins down how decimal text becomes 32-bit and 64-bit integers and how -D command-line arguments
 * become properties. The 64-bit cases come from a table in which a missing value means that
 * parsing must throw, and the exact message is compared as well. The property test works on state
 * held behind static functions, so it clears that state before applying arguments and reading the
 * definitions back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helpers/CaseName.h"
#include "support/Numbers.h"
#include "support/Properties.h"

namespace planemux {
namespace {

struct LongCase {
  const char* name;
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
    // FAIL() records the failure and returns, so a text that parses by mistake cannot pass. An
    // exception of another type leaves the try block and GoogleTest fails the test.
    FAIL() << "parsed";
  } catch (const NumberFormatError& error) {
    EXPECT_EQ(std::string(error.what()), "For input string: \"" + GetParam().text + "\"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalLongTest,
    ::testing::Values(LongCase{"Digits", "131072", 131072}, LongCase{"PlusSign", "+5", 5},
                      LongCase{"MinusSign", "-7", -7}, LongCase{"LeadingZeros", "007", 7},
                      LongCase{"Largest", "9223372036854775807", INT64_MAX},
                      LongCase{"Smallest", "-9223372036854775808", INT64_MIN},
                      LongCase{"AboveTheLargest", "9223372036854775808", std::nullopt},
                      LongCase{"Empty", "", std::nullopt}, LongCase{"MinusAlone", "-", std::nullopt},
                      LongCase{"PlusAlone", "+", std::nullopt}, LongCase{"TwoSigns", "+-1", std::nullopt},
                      LongCase{"LeadingSpace", " 1", std::nullopt}, LongCase{"TrailingSpace", "1 ", std::nullopt},
                      LongCase{"Letters", "abc", std::nullopt}, LongCase{"Exponent", "1e3", std::nullopt},
                      LongCase{"HexPrefix", "0x10", std::nullopt}),
    testing::CaseName());

TEST(ParseDecimalIntTest, StopsAtThe32BitRange) {
  EXPECT_EQ(parseDecimalInt("2147483647"), 2147483647);
  // The literal 2147483648 does not fit a 32-bit int, so the minimum is built as -2147483647 - 1
  // to stay in int.
  EXPECT_EQ(parseDecimalInt("-2147483648"), -2147483647 - 1);
  EXPECT_THROW(parseDecimalInt("2147483648"), NumberFormatError);
}

TEST(PropertiesTest, DefinitionsAreTakenAndTheRestIsKept) {
  Properties::clear();
  // Splitting happens at the first "=", so "-Da=b=c" stores "b=c" under "a". "-Dbare" and "-Dx="
  // both store an empty string, which get() keeps distinct from the nullopt of an unknown name. A
  // lone "-D" defines nothing and stays in the rest, whose order is preserved.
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
