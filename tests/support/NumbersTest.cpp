/*
 * Checks the strict number readers and the conversion from double to int. The parsers throw
 * NumberFormatError on bad text, while toInt32Saturating and hexDigitValue return a defined answer
 * for the odd inputs tried here. Tables drive most of it: in the parsing tables, a row with an
 * empty optional stands for text that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/Numbers.h"

namespace planemux {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct DoubleCase {
  std::string name;
  std::string text;
  std::optional<double> value;  // none: the text does not parse
};

class ParseDecimalDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDecimalDoubleTest, ReadsTheJvmDecimalForm) {
  const DoubleCase& c = GetParam();
  if (!c.value) {
    // The message is compared too, so EXPECT_THROW, which checks just the type, would not be
    // enough. It must quote the input as given, even when that holds quotes itself.
    try {
      parseDecimalDouble(c.text);
      // Reached when no exception came; FAIL also leaves the test here.
      FAIL() << "parsed";
    } catch (const NumberFormatError& error) {
      EXPECT_EQ(std::string(error.what()), "For input string: \"" + c.text + "\"");
    }
    return;
  }
  EXPECT_EQ(parseDecimalDouble(c.text), *c.value);
}

// Blanks around the number, a type suffix such as f or D, and the word Infinity are accepted. Too
// large becomes infinity and too small becomes zero, neither an error. An exponent mark without
// digits, a comma and hexadecimal are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalDoubleTest,
    ::testing::Values(DoubleCase{"Plain", "52.308601", 52.308601}, DoubleCase{"BlanksAround", " \t4.5\r ", 4.5},
                      DoubleCase{"PlusSign", "+1", 1.0}, DoubleCase{"MinusSign", "-0.25", -0.25},
                      DoubleCase{"FractionOnly", ".5", 0.5}, DoubleCase{"TrailingPoint", "5.", 5.0},
                      DoubleCase{"Exponent", "1.5E3", 1500.0}, DoubleCase{"FloatSuffix", "2.5f", 2.5},
                      DoubleCase{"DoubleSuffix", "2.5D", 2.5}, DoubleCase{"OverflowIsInfinity", "1e400", INF},
                      DoubleCase{"NegativeOverflow", "-1e400", -INF}, DoubleCase{"UnderflowIsZero", "1e-400", 0.0},
                      DoubleCase{"InfinityWord", "-Infinity", -INF}, DoubleCase{"Empty", "", std::nullopt},
                      DoubleCase{"SignAlone", "-", std::nullopt}, DoubleCase{"TwoSigns", "+-1", std::nullopt},
                      DoubleCase{"Comma", "1,5", std::nullopt}, DoubleCase{"Hexadecimal", "0x10", std::nullopt},
                      DoubleCase{"ExponentWithoutDigits", "1e", std::nullopt},
                      DoubleCase{"QuotedNumber", "\"1.0\"", std::nullopt}, DoubleCase{"Word", "\\N", std::nullopt}),
    [](const ::testing::TestParamInfo<DoubleCase>& c) { return c.param.name; });

// NaN is unequal to itself, so the equality check of the table cannot cover it.
TEST(ParseDecimalDoubleTest, ReadsNaN) { EXPECT_TRUE(std::isnan(parseDecimalDouble("NaN"))); }

struct HexCase {
  std::string name;
  std::string text;
  std::optional<std::int32_t> value;
};

class ParseHexIntTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexIntTest, ReadsSignAndHexadecimalDigitsInRange) {
  const HexCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(parseHexInt(c.text), *c.value);
  } else {
    EXPECT_THROW(parseHexInt(c.text), NumberFormatError);
  }
}

// The value must fit 32 signed bits together with its sign: 80000000 is 2147483648, one past the
// largest, yet -80000000 is exactly the smallest. The 19-digit case is too wide even for 64 bits,
// so a wider accumulator alone would not catch it.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHexIntTest,
                         ::testing::Values(HexCase{"UpperCase", "4840D6", 0x4840D6},
                                           HexCase{"LowerCase", "abcdef", 0xABCDEF}, HexCase{"Negative", "-1", -1},
                                           HexCase{"Largest", "7FFFFFFF", 0x7FFFFFFF},
                                           HexCase{"Smallest", "-80000000", std::numeric_limits<std::int32_t>::min()},
                                           HexCase{"PastTheRange", "80000000", std::nullopt},
                                           HexCase{"FarPastTheRange", "123456789ABCDEF0123", std::nullopt},
                                           HexCase{"Empty", "", std::nullopt}, HexCase{"SignAlone", "+", std::nullopt},
                                           HexCase{"NotADigit", "48G0D6", std::nullopt},
                                           HexCase{"Prefix", "0x10", std::nullopt}),
                         [](const ::testing::TestParamInfo<HexCase>& c) { return c.param.name; });

struct SaturatingCase {
  std::string name;
  double value;
  std::int32_t expected;
};

class ToInt32SaturatingTest : public ::testing::TestWithParam<SaturatingCase> {};

TEST_P(ToInt32SaturatingTest, CutsTowardZeroAndSaturates) {
  EXPECT_EQ(toInt32Saturating(GetParam().value), GetParam().expected);
}

// The fraction is dropped, not rounded: 359.9 gives 359, -64.5 gives -64, and 2147483646.9 stays
// one below the maximum. Values out of range stop at the nearer limit and NaN gives 0, where a
// plain C++ cast would be undefined.
INSTANTIATE_TEST_SUITE_P(
    Values, ToInt32SaturatingTest,
    ::testing::Values(SaturatingCase{"PositiveFraction", 359.9, 359}, SaturatingCase{"NegativeFraction", -0.9, 0},
                      SaturatingCase{"NegativeWhole", -64.5, -64}, SaturatingCase{"NaN", std::nan(""), 0},
                      SaturatingCase{"Huge", 1e12, std::numeric_limits<std::int32_t>::max()},
                      SaturatingCase{"HugeNegative", -1e12, std::numeric_limits<std::int32_t>::min()},
                      SaturatingCase{"Infinity", INF, std::numeric_limits<std::int32_t>::max()},
                      SaturatingCase{"JustBelowTheTop", 2147483646.9, 2147483646}),
    [](const ::testing::TestParamInfo<SaturatingCase>& c) { return c.param.name; });

TEST(HexDigitValueTest, KnowsBothCasesAndNothingElse) {
  EXPECT_EQ(hexDigitValue('0'), 0);
  EXPECT_EQ(hexDigitValue('9'), 9);
  EXPECT_EQ(hexDigitValue('a'), 10);
  EXPECT_EQ(hexDigitValue('F'), 15);
  EXPECT_EQ(hexDigitValue('g'), -1);
  // In ASCII, / comes right before 0 and : right after 9, so these two catch a digit range that is
  // one too wide.
  EXPECT_EQ(hexDigitValue('/'), -1);
  EXPECT_EQ(hexDigitValue(':'), -1);
}

}  // namespace
}  // namespace planemux
