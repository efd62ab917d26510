#include "decoders/SBSText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace planemux {
namespace {

struct LineCase {
  std::string name;
  std::string chunk;
  std::vector<std::string> lines;
  std::size_t consumed;
};

class SBSTextScanTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SBSTextScanTest, GivesTheCompleteLines) {
  const LineCase& c = GetParam();
  std::vector<std::string> lines;
  std::size_t consumed = SBSText::scan(reinterpret_cast<const std::uint8_t*>(c.chunk.data()), c.chunk.size(),
                                       [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(consumed, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SBSTextScanTest,
    ::testing::Values(LineCase{"LineFeeds", "a,b\nc\n", {"a,b", "c"}, 6},
                      LineCase{"CarriageReturnBeforeLineFeed", "a,b\r\nc\r\n", {"a,b", "c"}, 8},
                      LineCase{"LoneCarriageReturnStaysInTheLine", "a\rb\n", {"a\rb"}, 4},
                      LineCase{"UnfinishedLineIsTheTail", "a\nMSG,3,1,1,4840D6,1,2,3,4,5,,35", {"a"}, 2},
                      LineCase{"CutBetweenCarriageReturnAndLineFeed", "a\r", {}, 0},
                      LineCase{"EmptyLines", "\n\r\n", {"", ""}, 3},
                      LineCase{"Empty", "", {}, 0}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace planemux
