/*
 * Compresses empty, short and large inputs with gzipMember and checks the framing bytes as well as
 * the round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers/Inflate.h"
#include "platform/Gzip.h"

namespace planemux {
namespace {

TEST(GzipTest, OneCompleteMemberThatInflatesToTheInput) {
  std::string large;
  // The varied numbers keep the compressed result large, where a run of one character would shrink
  // to almost nothing.
  for (int i = 0; i < 20000; ++i) large += std::to_string(i * 7919 % 10007) + ",";
  for (const std::string& input : {std::string(), std::string("[]"), std::string("[{\"flight\":\"KLM1\"}]"), large}) {
    std::string member = gzipMember(input);
    // Ten header bytes and eight trailer bytes make 18, so this also keeps the indexes below in
    // range.
    ASSERT_GE(member.size(), 18u);
    // Header: magic, deflate, no flags; trailer: the input's length modulo 2^32, little-endian.
    EXPECT_EQ(static_cast<unsigned char>(member[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(member[1]), 0x8B);
    EXPECT_EQ(member[2], 8);
    std::uint32_t size = 0;
    // For "[]" the last four bytes are 02 00 00 00, which gives 2.
    for (int i = 0; i < 4; ++i)
      size |= std::uint32_t(static_cast<unsigned char>(member[member.size() - 4 + i])) << (8 * i);
    EXPECT_EQ(size, input.size());
    EXPECT_EQ(testing::inflateMember(member), input);
  }
  EXPECT_LT(gzipMember(large).size(), large.size() / 2) << "the output spans many 512-byte chunks, all kept";
}

}  // namespace
}  // namespace planemux
