/*
 * Checks how an aircraft type code is turned into the file name of a map icon, and that the icons
 * exist as images. The table of cases runs icon_name over known, unknown, empty and lower-case
 * codes, and codes without a match must give d-36.png. A separate test walks KML_ICON_NAMES and
 * looks up each name among the embedded resources, so a name without an image fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "outputs/KmlIcons.h"
#include "support/Resources.h"

namespace planemux {
namespace {

struct IconCase {
  const char* typeCode;
  const char* icon;
};
void PrintTo(const IconCase& testCase, std::ostream* out) { *out << '"' << testCase.typeCode << '"'; }

class KmlIconsTest : public ::testing::TestWithParam<IconCase> {};

// The length of the code matters before its prefix: C17 gives a4-36.png but C172 gives s-36.png,
// and H60 is known while H60X falls back to the default. Codes of five characters such as B7378
// find no match, and case counts, so b738 is unknown.
TEST_P(KmlIconsTest, TheFirstPrefixOfTheTableForTheCodeLengthDecides) {
  EXPECT_EQ(icon_name(GetParam().typeCode), GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(
    TypeCodes, KmlIconsTest,
    ::testing::Values(IconCase{"", "d-36.png"}, IconCase{"B", "d-36.png"}, IconCase{"B7378", "d-36.png"},
                      IconCase{"B738", "m2-36.png"}, IconCase{"B38M", "m2-36.png"}, IconCase{"B37M", "m2-36.png"},
                      IconCase{"B39M", "m2-36.png"}, IconCase{"B350", "s-36.png"}, IconCase{"B36T", "s-36.png"},
                      IconCase{"A320", "m2-36.png"}, IconCase{"A318", "m2-36.png"}, IconCase{"A310", "b2-36.png"},
                      IconCase{"A388", "a4-36.png"}, IconCase{"A3ST", "b2-36.png"}, IconCase{"C172", "s-36.png"},
                      IconCase{"C17", "a4-36.png"}, IconCase{"C560", "t2-36.png"}, IconCase{"C5", "a4-36.png"},
                      IconCase{"P8", "b2-36.png"}, IconCase{"H60", "h-36.png"}, IconCase{"H60X", "d-36.png"},
                      IconCase{"E170", "m2-36.png"}, IconCase{"E145", "t2-36.png"}, IconCase{"E110", "s-36.png"},
                      IconCase{"A109", "h-36.png"}, IconCase{"A124", "a4-36.png"}, IconCase{"A148", "m2-36.png"},
                      IconCase{"B407", "h-36.png"}, IconCase{"B462", "m2-36.png"}, IconCase{"AS50", "h-36.png"},
                      IconCase{"ASTR", "t2-36.png"}, IconCase{"C77R", "s-36.png"}, IconCase{"C750", "t2-36.png"},
                      IconCase{"DH8D", "p-36.png"}, IconCase{"EUFI", "f-36.png"}, IconCase{"F16", "f-36.png"},
                      IconCase{"F70", "t2-36.png"}, IconCase{"MU2", "s-36.png"}, IconCase{"SW4", "p-36.png"},
                      IconCase{"E8", "a4-36.png"}, IconCase{"ZZ", "d-36.png"}, IconCase{"ZZZ", "d-36.png"},
                      IconCase{"c172", "d-36.png"}, IconCase{"b738", "d-36.png"}),
    [](const auto& testCase) {
      std::string code = testCase.param.typeCode;
      return code.empty() ? std::string("NoTypeCode") : "Code" + code;
    });

TEST(KmlIconImagesTest, EveryIconIsAnEmbeddedPng) {
  for (std::string_view icon : KML_ICON_NAMES) {
    auto image = findResource("kml/" + std::string(icon));
    ASSERT_TRUE(image) << icon;
    // These eight bytes are the signature that opens a PNG file, so an empty or wrongly embedded
    // resource is noticed.
    EXPECT_TRUE(image->starts_with("\x89PNG\r\n\x1a\n")) << icon;
  }
}

}  // namespace
}  // namespace planemux
