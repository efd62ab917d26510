#include "support/Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "support/Format.h"

namespace planemux {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

class DoubleFormTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleFormTest, WritesTheJvmForm) { EXPECT_EQ(formatDouble(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Forms, DoubleFormTest,
                         ::testing::Values(DoubleCase{35000.0, "35000.0"}, DoubleCase{1.0e7, "1.0E7"},
                                           DoubleCase{5.0e-4, "5.0E-4"}, DoubleCase{0.001, "0.001"},
                                           DoubleCase{9999999.0, "9999999.0"}, DoubleCase{0.0, "0.0"},
                                           DoubleCase{-0.0, "-0.0"}, DoubleCase{-6.2, "-6.2"},
                                           DoubleCase{52.2572, "52.2572"}, DoubleCase{1.0, "1.0"},
                                           DoubleCase{123456789.0, "1.23456789E8"}, DoubleCase{0.1 + 0.2, "0.30000000000000004"},
                                           DoubleCase{1.5e-10, "1.5E-10"}, DoubleCase{-12345.678, "-12345.678"},
                                           DoubleCase{1e21, "1.0E21"}));

TEST(JsonWriterTest, FloatsWriteInTheirOwnWidth) {
  EXPECT_EQ(writeJson(floatJson(0.82f)), "0.82");
  EXPECT_EQ(writeJson(floatJson(1013.2f)), "1013.2");
  EXPECT_EQ(writeJson(floatJson(-0.17578125f)), "-0.17578125");
  EXPECT_EQ(writeJson(Json(static_cast<double>(0.82f))), "0.8199999928474426");
}

TEST(JsonWriterTest, WritesDocumentsCompactlyInInsertionOrder) {
  Json doc;
  doc["icao"] = "4D2023";
  doc["altitude"] = 35000;
  doc["latitude"] = 37.1;
  doc["location"] = Json::array({13.78, 0.0});
  doc["flag"] = true;
  doc["text"] = "a\"b\\c\n\x01";
  doc["empty"] = Json::object();
  EXPECT_EQ(writeJson(doc),
            R"({"icao":"4D2023","altitude":35000,"latitude":37.1,"location":[13.78,0.0],"flag":true,)"
            R"("text":"a\"b\\c\n\u0001","empty":{}})");
}

TEST(FormatTest, FixedSixDecimalsIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  bool haveCommaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
  EXPECT_EQ(formatFixed6(131072.0), "131072.000000");
  EXPECT_EQ(formatFixed6(4.25), "4.250000");
  EXPECT_EQ(formatFixed6(-0.5), "-0.500000");
  EXPECT_EQ(formatFixed6(1234567.0), "1234567.000000");
  std::setlocale(LC_ALL, saved.c_str());
  if (!haveCommaLocale) GTEST_SKIP() << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(FormatTest, HexSixDigits) {
  EXPECT_EQ(formatHex6(0x4D2023), "4D2023");
  EXPECT_EQ(formatHex6(0xABC), "000ABC");
  EXPECT_EQ(formatHex6(0), "000000");
}

}  // namespace
}  // namespace planemux
