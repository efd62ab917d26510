/*
 * Compares Base64 output and Basic authorization header values with known strings.
 */
#include <gtest/gtest.h>

#include "helpers/CaseName.h"
#include "support/Base64.h"

namespace planemux {
namespace {

struct Base64Case {
  const char* name;
  const char* bytes;
  const char* encoded;
};

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

// Three bytes become four letters, and = fills a short last group: "f" is 0x66, bits 011001 10,
// padded to the values 25 and 32, which gives "Zg==".
TEST_P(Base64Test, EncodesWithPadding) { EXPECT_EQ(base64Encode(GetParam().bytes), GetParam().encoded); }

// RFC 4648 section 10, plus bytes that use the last two alphabet letters.
INSTANTIATE_TEST_SUITE_P(
    Rfc4648, Base64Test,
    ::testing::Values(Base64Case{"Empty", "", ""}, Base64Case{"OneByte", "f", "Zg=="},
                      Base64Case{"TwoBytes", "fo", "Zm8="}, Base64Case{"ThreeBytes", "foo", "Zm9v"},
                      Base64Case{"FourBytes", "foob", "Zm9vYg=="}, Base64Case{"FiveBytes", "fooba", "Zm9vYmE="},
                      Base64Case{"SixBytes", "foobar", "Zm9vYmFy"}, Base64Case{"PlusAndSlash", "\xfb\xff\xbf", "+/+/"}),
    testing::CaseName());

TEST(BasicAuthorizationTest, JoinsUserAndPasswordWithAColon) {
  EXPECT_EQ(basicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // An empty password keeps the colon, so "user:" is what gets encoded.
  EXPECT_EQ(basicAuthorization("user", ""), "Basic dXNlcjo=");
  // The UTF-8 bytes of the name go in unchanged.
  EXPECT_EQ(basicAuthorization("J\xc3\xbcrgen", "pw"), "Basic SsO8cmdlbjpwdw==");
}

}  // namespace
}  // namespace planemux
