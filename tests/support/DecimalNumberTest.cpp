/*
 * Pins down two text-to-double parsers that report failure through an empty optional instead of an
 * exception. The first table's parser takes blanks around the number and an exponent; the second's
 * takes a sign, digits and one point and nothing else. Both refuse type suffixes, hexadecimal, NaN
 * and the word Infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "helpers/CaseName.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

struct NumberCase {
  const char* name;
  const char* text;
  // Empty when the text must be refused, so one comparison covers both outcomes.
  std::optional<double> value;
};
void PrintTo(const NumberCase& testCase, std::ostream* out) { *out << testCase.name; }

class DecimalNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalNumberTest, ReadsDecimalNumbersOnly) { EXPECT_EQ(parseDecimalNumber(GetParam().text), GetParam().value); }

// Overflow and underflow are not failures here: 1e400 reads as infinity and -1e-400 as zero,
// whereas "1f" and "1,5" are refused because the whole text has to be a number.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalNumberTest,
    ::testing::Values(NumberCase{"Integer", "5", 5.0}, NumberCase{"Negative", "-74.25", -74.25},
                      NumberCase{"PlusSign", "+40.5", 40.5}, NumberCase{"BlanksAround", " \t1.5\n", 1.5},
                      NumberCase{"PointFirst", ".5", 0.5}, NumberCase{"PointLast", "5.", 5.0},
                      NumberCase{"Exponent", "5.0E-4", 0.0005}, NumberCase{"TooLarge", "1e400", HUGE_VAL},
                      NumberCase{"TooSmall", "-1e-400", -0.0}, NumberCase{"Empty", "", std::nullopt},
                      NumberCase{"SignAlone", "-", std::nullopt}, NumberCase{"PointAlone", ".", std::nullopt},
                      NumberCase{"Word", "five", std::nullopt}, NumberCase{"DecimalComma", "1,5", std::nullopt},
                      NumberCase{"TypeSuffix", "1f", std::nullopt}, NumberCase{"Hexadecimal", "0x10", std::nullopt},
                      NumberCase{"NotANumber", "NaN", std::nullopt}, NumberCase{"Infinity", "Infinity", std::nullopt},
                      NumberCase{"TwoSigns", "+-1", std::nullopt}, NumberCase{"InnerBlank", "1 2", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct PlainCase {
  const char* name;
  const char* text;
  std::optional<double> value;
};

// A plain number beyond the range of a double.
const std::string HUNDREDS_OF_DIGITS = "1" + std::string(400, '0');

class PlainDecimalTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDecimalTest, ReadsOnlySignDigitsAndOnePoint) {
  EXPECT_EQ(parsePlainDecimal(GetParam().text), GetParam().value);
}

// Blanks and exponents, fine for the other parser, are refused here. So is a number too large for
// a double: 1 followed by 400 zeros gives no value rather than infinity. That case keeps just a
// pointer to its text, which works because the string is a global and outlives the test run.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainDecimalTest,
    ::testing::Values(PlainCase{"Integer", "35000", 35000.0}, PlainCase{"Fraction", "-6.25", -6.25},
                      PlainCase{"PlusSign", "+53.3", 53.3}, PlainCase{"PointFirst", ".5", 0.5},
                      PlainCase{"PointLast", "5.", 5.0}, PlainCase{"Empty", "", std::nullopt},
                      PlainCase{"SignAlone", "-", std::nullopt}, PlainCase{"PointAlone", ".", std::nullopt},
                      PlainCase{"TwoPoints", "1.2.3", std::nullopt}, PlainCase{"NotANumber", "NaN", std::nullopt},
                      PlainCase{"Infinity", "-Infinity", std::nullopt}, PlainCase{"Exponent", "1e400", std::nullopt},
                      PlainCase{"FloatSuffix", "5.5f", std::nullopt}, PlainCase{"DoubleSuffix", "5.5d", std::nullopt},
                      PlainCase{"Blanks", " 6.0 ", std::nullopt}, PlainCase{"Hex", "0x10", std::nullopt},
                      PlainCase{"HundredsOfDigits", HUNDREDS_OF_DIGITS.c_str(), std::nullopt}),
    testing::CaseName());

}  // namespace
}  // namespace planemux
