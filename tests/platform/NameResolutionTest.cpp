/*
 * Calls resolveStreamAddresses with inputs that need no name server and checks the resulting
 * address or the error text.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/NameResolution.h"
#include "platform/NetworkError.h"

namespace planemux {
namespace {

TEST(NameResolutionTest, ANumericAddressResolvesToItselfWithThePort) {
  AddressList list = resolveStreamAddresses("127.0.0.1", "30005", AF_INET, AI_NUMERICHOST | AI_NUMERICSERV);
  ASSERT_NE(list, nullptr);
  // ai_addr points to a sockaddr_in only for AF_INET, so the family is asserted before the cast.
  ASSERT_EQ(list->ai_family, AF_INET);
  EXPECT_EQ(list->ai_socktype, SOCK_STREAM);
  const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  EXPECT_EQ(ntohs(address->sin_port), 30005);
  EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(NameResolutionTest, NoHostMeansTheLocalHost) {
  // Without AI_PASSIVE a null host gives the loopback address; with it, the result would be the
  // wildcard address.
  AddressList list = resolveStreamAddresses(nullptr, "30005", AF_INET, AI_NUMERICSERV);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(NameResolutionTest, AFailureCarriesTheResolversDescription) {
  try {
    resolveStreamAddresses("not an address", "1", AF_UNSPEC, AI_NUMERICHOST | AI_NUMERICSERV);
    FAIL() << "resolved";
  } catch (const NetworkError& error) {
    // The expected text comes from gai_strerror because its wording differs between C libraries.
    EXPECT_STREQ(error.what(), ::gai_strerror(EAI_NONAME));
  }
}

}  // namespace
}  // namespace planemux
