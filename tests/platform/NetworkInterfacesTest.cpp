/*
 * Lists the interfaces of a prepared network namespace and checks their flags, addresses and
 * aliases, then the text and host name of resolved IPv4 addresses. The namespace makes the
 * expected list independent of the machine's own interfaces.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "helpers/NetworkNamespaces.h"
#include "platform/NetworkInterfaces.h"

namespace planemux {
namespace {

// The result points into the given vector and is valid only while that vector lives unchanged; it
// is null if no interface has the name.
const NetworkInterface* find(const std::vector<NetworkInterface>& interfaces, const std::string& name) {
  auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& item) { return item.name == name; });
  return found == interfaces.end() ? nullptr : &*found;
}

TEST(NetworkInterfacesTest, InterfacesOfANamespaceWithTheirStateAndAddresses) {
  std::string whyNot;
  auto namespaces = testing::NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  ASSERT_TRUE(namespaces->ipInA("addr add 10.231.0.9/24 dev pmveth-a"));
  // The label gives this address a name of its own, so it is expected as a separate virtual entry
  // and not among the addresses of pmveth-a.
  ASSERT_TRUE(namespaces->ipInA("addr add 10.231.5.1/24 dev pmveth-a label pmveth-a:1"));
  ASSERT_TRUE(namespaces->ipInA("link add pmdown-a type veth peer name pmdown-b"));
  // The interface gets an address but is not brought up, so it must be listed as down and not left
  // out.
  ASSERT_TRUE(namespaces->ipInA("addr add 10.232.0.1/24 dev pmdown-a"));

  testing::EnterNetworkNamespace inA(namespaces->nameA());
  auto interfaces = listNetworkInterfaces();

  const NetworkInterface* lo = find(interfaces, "lo");
  ASSERT_TRUE(lo);
  EXPECT_TRUE(lo->up);
  EXPECT_TRUE(lo->loopback);
  EXPECT_EQ(lo->ipv4Addresses, std::vector<std::string>{"127.0.0.1"});

  const NetworkInterface* veth = find(interfaces, "pmveth-a");
  ASSERT_TRUE(veth);
  EXPECT_TRUE(veth->up);
  EXPECT_FALSE(veth->loopback);
  EXPECT_FALSE(veth->isVirtual);
  // Linux numbers interfaces from 1; 0 stands for none.
  EXPECT_NE(veth->index, 0u);
  EXPECT_EQ(veth->ipv4Addresses, (std::vector<std::string>{"10.231.0.1", "10.231.0.9"}));

  const NetworkInterface* alias = find(interfaces, "pmveth-a:1");
  ASSERT_TRUE(alias);
  EXPECT_TRUE(alias->isVirtual);
  EXPECT_EQ(alias->ipv4Addresses, std::vector<std::string>{"10.231.5.1"});

  const NetworkInterface* down = find(interfaces, "pmdown-a");
  ASSERT_TRUE(down);
  EXPECT_FALSE(down->up);
}

TEST(NetworkInterfacesTest, NumericHostsHaveNoNameAndNamesAreKept) {
  // The text is the host name, a slash and the address, and a numeric host leaves the name empty.
  EXPECT_EQ(resolveIpv4Address("127.0.0.1").text(), "/127.0.0.1");
  EXPECT_EQ(resolveIpv4Address("localhost").text(), "localhost/127.0.0.1");
}

TEST(NetworkInterfacesTest, LocalHostAddressCarriesTheHostName) {
  char name[HOST_NAME_MAX + 1] = {};
  // Offering one byte less than the zeroed buffer holds guarantees a terminator.
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  HostAddress local = localHostAddress();
  EXPECT_EQ(local.hostName, name);
  EXPECT_EQ(local.address, resolveIpv4Address(name).address);
}

}  // namespace
}  // namespace planemux
