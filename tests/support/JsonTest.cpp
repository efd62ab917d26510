/*
 * Fixes the exact text that the number formatters and writeJson produce. writeJson uses the same
 * form for doubles as formatDouble, so the table of forms below also governs what appears in
 * documents. The format tests further check that the process locale has no influence, that exact
 * ties round away from zero and that hexadecimal values are padded but never cut.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "helpers/CaseName.h"
#include "helpers/TempDirectory.h"
#include "support/Format.h"
#include "support/Json.h"

namespace planemux {
namespace {

// The text is compared character by character, since two spellings of the same number are
// different results here.
struct DoubleCase {
  const char* name;
  double value;
  const char* text;
};

class DoubleFormTest : public ::testing::TestWithParam<DoubleCase> {};

// Magnitudes from 0.001 up to but not including ten million are written plainly, others with an
// exponent. At least one digit follows the point, so 35000 becomes "35000.0" and 1e21 becomes
// "1.0E21".
TEST_P(DoubleFormTest, WritesTheJvmForm) { EXPECT_EQ(formatDouble(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Forms, DoubleFormTest,
                         ::testing::Values(DoubleCase{"Whole", 35000.0, "35000.0"},
                                           DoubleCase{"TenMillionTakesAnExponent", 1.0e7, "1.0E7"},
                                           DoubleCase{"BelowAThousandthTakesAnExponent", 5.0e-4, "5.0E-4"},
                                           DoubleCase{"AThousandth", 0.001, "0.001"},
                                           DoubleCase{"BelowTenMillion", 9999999.0, "9999999.0"},
                                           DoubleCase{"Zero", 0.0, "0.0"}, DoubleCase{"NegativeZero", -0.0, "-0.0"},
                                           DoubleCase{"Negative", -6.2, "-6.2"},
                                           DoubleCase{"Fraction", 52.2572, "52.2572"}, DoubleCase{"One", 1.0, "1.0"},
                                           DoubleCase{"ManyDigitsAboveTenMillion", 123456789.0, "1.23456789E8"},
                                           DoubleCase{"ShortestThatReadsBack", 0.1 + 0.2, "0.30000000000000004"},
                                           DoubleCase{"NegativeExponent", 1.5e-10, "1.5E-10"},
                                           DoubleCase{"NegativeFraction", -12345.678, "-12345.678"},
                                           DoubleCase{"TwoDigitExponent", 1e21, "1.0E21"}),
                         testing::CaseName());

TEST(JsonWriterTest, WritesDocumentsCompactlyInInsertionOrder) {
  Json doc;
  doc["icao"] = "4D2023";
  doc["altitude"] = 35000;
  doc["latitude"] = 37.1;
  doc["location"] = Json::array({13.78, 0.0});
  doc["flag"] = true;
  doc["text"] = "a\"b\\c\n\x01";
  doc["empty"] = Json::object();
  EXPECT_EQ(writeJson(doc), R"({"icao":"4D2023","altitude":35000,"latitude":37.1,"location":[13.78,0.0],"flag":true,)"
                            R"("text":"a\"b\\c\n\u0001","empty":{}})");
}

// NaN and infinities are not JSON: written as they are, they make a strict reader refuse the
// whole document, so they are written as null wherever they sit.
TEST(JsonWriterTest, NonFiniteNumbersAreWrittenAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  Json doc;
  doc["latitude"] = nan;
  doc["longitude"] = -infinity;
  // A float NaN stays NaN when widened to double, so values that began as floats take the same
  // route to null.
  doc["track"] = Json::array({infinity, 1.5, static_cast<double>(std::numeric_limits<float>::quiet_NaN())});
  doc["pressure"] = static_cast<double>(std::numeric_limits<float>::infinity());
  const std::string text = writeJson(doc);
  EXPECT_EQ(text, R"({"latitude":null,"longitude":null,"track":[null,1.5,null],"pressure":null})");
  // Parsing the text back confirms that it is valid JSON, not merely the expected string.
  EXPECT_TRUE(Json::accept(text));
}

// A German locale is generated for the test, so it never depends on what the machine has installed.
TEST(FormatTest, FixedSixDecimalsIgnoreTheLocale) {
  testing::TempDirectory dir;
  std::string command = "localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
  // Everything below rests on this locale, so the test stops here if it was not generated.
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef failed (package locales)";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // LOCPATH has to be set by now, since the C library looks there when setlocale loads the locale.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // A control: snprintf must print a comma under this locale, otherwise the expectations below
  // would hold without proving anything.
  char printed[32];
  std::snprintf(printed, sizeof printed, "%f", 4.25);
  ASSERT_STREQ(printed, "4,250000") << "the generated locale should use a decimal comma";

  EXPECT_EQ(formatFixed6(131072.0), "131072.000000");
  EXPECT_EQ(formatFixed6(4.25), "4.250000");
  EXPECT_EQ(formatFixed6(-0.5), "-0.500000");
  EXPECT_EQ(formatFixed6(1234567.0), "1234567.000000");
  EXPECT_EQ(formatDouble(35000.5), "35000.5");
  // Inside an array a decimal comma would do more than look wrong: 0.82 would read as two
  // elements.
  EXPECT_EQ(writeJson(Json::array({0.82, 1.0e7})), "[0.82,1.0E7]");
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_ALL, "C");
}

// Exact binary ties go away from zero; values near a tie round to the nearest.
TEST(FormatTest, FixedTiesGoAwayFromZero) {
  // 0.125 is exact in binary and so a true tie; rounding half to even, as printf commonly does,
  // would give 0.12. 0.0078125 is another, where half to even would end in 2 instead of 3.
  EXPECT_EQ(formatFixed(0.125, 2), "0.13");
  EXPECT_EQ(formatFixed(-0.125, 2), "-0.13");
  EXPECT_EQ(formatFixed(2.5, 0), "3");
  EXPECT_EQ(formatFixed(0.0078125, 6), "0.007813");
  EXPECT_EQ(formatFixed(1.005, 2), "1.00") << "1.005 is stored just below the tie";
  // Rounding up carries through all the nines into the whole part.
  EXPECT_EQ(formatFixed(4.999999, 2), "5.00");
  EXPECT_EQ(formatFixed(51.5, 6), "51.500000");
  EXPECT_EQ(formatFixed(-0.12, 6), "-0.120000");
}

// Six digits are a minimum, not a width: 0xABC is padded to "000ABC", while 0x1234567 keeps its
// seven digits. A negative value is written as its 32-bit pattern, so -1 gives eight Fs.
TEST(FormatTest, HexSixDigits) {
  EXPECT_EQ(formatHex6(0x4D2023), "4D2023");
  EXPECT_EQ(formatHex6(0xABC), "000ABC");
  EXPECT_EQ(formatHex6(0), "000000");
  EXPECT_EQ(formatHex6(0x1234567), "1234567");
  EXPECT_EQ(formatHex6(0x7FFFFFFF), "7FFFFFFF");
  EXPECT_EQ(formatHex6(-1), "FFFFFFFF");
}

}  // namespace
}  // namespace planemux
