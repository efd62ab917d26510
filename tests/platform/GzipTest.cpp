#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "controllers/AirplaneController.h"
#include "helpers/CaseName.h"
#include "helpers/Inflate.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "helpers/WellHeardTraffic.h"
#include "helpers/ZlibGzip.h"
#include "outputs/BonjourClientThread.h"
#include "platform/Gzip.h"
#include "platform/ProcessRunner.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

std::string manyNumbers() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + ",";
  return text;
}

// The app's gzip list answer over 1,000 aircraft with the documents a well-heard feed gives.
std::string appListOfWellHeardAircraft() {
  Console::setSink([](std::string_view) {});  // the creation lines
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table(clock, stats);
  table.recordAllEvents(true);
  for (int i = 0; i < 1000; ++i) testing::addWellHeardAircraft(table, i);
  auto answer = BonjourClientThread::listAnswer(table, BonjourClientThread::REQ_LIST_GZIP, "", 0, false, clock.nowMs());
  Console::setSink({});
  return *answer;
}

struct MemberCase {
  const char* name;
  std::string (*input)();
};

void PrintTo(const MemberCase& memberCase, std::ostream* out) { *out << memberCase.name; }

class GzipMemberTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(GzipMemberTest, OneCompleteMemberThatInflatesToTheInput) {
  const std::string input = GetParam().input();
  const std::string member = gzipMember(input);
  ASSERT_GE(member.size(), 18u);
  // Header: magic, deflate, no flags; trailer: the input's length modulo 2^32, little-endian.
  EXPECT_EQ(static_cast<unsigned char>(member[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(member[1]), 0x8B);
  EXPECT_EQ(member[2], 8);
  EXPECT_EQ(member[3], 0);
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= std::uint32_t(static_cast<unsigned char>(member[member.size() - 4 + i])) << (8 * i);
  EXPECT_EQ(size, input.size());
  EXPECT_EQ(testing::inflateMember(member), input);
}

// gzip itself checks the member: its header, the deflate stream, the CRC-32 and the length.
TEST_P(GzipMemberTest, GzipAcceptsTheMember) {
  testing::TempDirectory directory;
  directory.write("answer.gz", gzipMember(GetParam().input()));
  std::atomic<bool> cancel{false};
  ProcessResult result =
      SpawnProcessRunner(std::size_t{1} << 20).run({"gzip", "-t", directory.file("answer.gz")}, cancel);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
}

// At the same level the member is no more than 5 % larger than zlib's (plus the few bytes a
// header may differ by), so apps on slow links get no longer answers.
TEST_P(GzipMemberTest, NoLargerThanZlibsMemberAtItsDefaultLevel) {
  const std::string input = GetParam().input();
  const std::size_t zlibSize = testing::zlibGzipMember(input).size();
  EXPECT_LE(gzipMember(input).size(), zlibSize + zlibSize / 20 + 2) << "zlib: " << zlibSize << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Inputs, GzipMemberTest,
                         ::testing::Values(MemberCase{"Empty", [] { return std::string(); }},
                                           MemberCase{"EmptyArray", [] { return std::string("[]"); }},
                                           MemberCase{"OneSmallDocument",
                                                      [] { return std::string("[{\"flight\":\"KLM1\"}]"); }},
                                           MemberCase{"ManyNumbersOverManyBlocks", manyNumbers},
                                           MemberCase{"AppListOf1000WellHeardAircraft", appListOfWellHeardAircraft}),
                         testing::CaseName());

TEST(GzipTest, CompressesLargeInputsToLessThanHalf) {
  const std::string input = manyNumbers();
  EXPECT_LT(gzipMember(input).size(), input.size() / 2);
}

}  // namespace
}  // namespace planemux
