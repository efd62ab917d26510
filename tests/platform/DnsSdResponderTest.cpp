/*
 * Registers services with DnsSdResponder and checks what a browser in another network namespace
 * sees of them. The link tests create a pair of namespaces, start the browser, construct the
 * responder inside its own namespace, and then wait for ADD and REMOVE lines. They are skipped
 * where the namespaces cannot be created. The remaining tests need no link: they use a loopback
 * address or one that is refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "helpers/NetworkNamespaces.h"
#include "platform/DnsSdResponder.h"
#include "platform/NetworkError.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::EnterNetworkNamespace;
using testing::NetworkNamespacePair;

constexpr auto BROWSE_LIMIT = 10s;

TEST(DnsSdResponderTest, BrowserOnTheLinkSeesTheServiceComeAndGo) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  auto browser = startZeroconfBrowser(*namespaces, BROWSE_LIMIT);
  ASSERT_TRUE(browser);

  // An optional lets the responder be constructed inside the block below, while the namespace is
  // entered, and still live after the block has ended.
  std::optional<DnsSdResponder> responder;
  {
    EnterNetworkNamespace inA(namespaces->nameA());
    responder.emplace(HostAddress{"", NetworkNamespacePair::ADDRESS_A});
  }
  // This runs after the namespace has been left: only the construction has to happen inside it.
  responder->registerService("_adsb._tcp.local.", "planemux test", 30123, "planemux");

  auto added = browser->waitForLine("ADD ", BROWSE_LIMIT);
  ASSERT_TRUE(added);
  // The expected line carries the port and the last argument of registerService, then the address
  // the responder was made on.
  EXPECT_EQ(*added, "ADD planemux test._adsb._tcp.local.|30123|planemux|10.231.0.1");

  responder->withdrawAll();
  auto removed = browser->waitForLine("REMOVE ", BROWSE_LIMIT);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "REMOVE planemux test._adsb._tcp.local.");
  responder->close();
}

TEST(DnsSdResponderTest, CloseWithdrawsWhatIsStillRegistered) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  auto browser = startZeroconfBrowser(*namespaces, BROWSE_LIMIT);
  ASSERT_TRUE(browser);

  std::optional<DnsSdResponder> responder;
  {
    EnterNetworkNamespace inA(namespaces->nameA());
    responder.emplace(HostAddress{"", NetworkNamespacePair::ADDRESS_A});
  }
  responder->registerService("_adsb._tcp.local.", "closing", 30124, "planemux");
  ASSERT_TRUE(browser->waitForLine("ADD closing.", BROWSE_LIMIT));
  // Nothing was withdrawn beforehand, so the REMOVE line that follows has to come from close
  // itself.
  responder->close();
  EXPECT_TRUE(browser->waitForLine("REMOVE closing.", BROWSE_LIMIT));
}

TEST(DnsSdResponderTest, AddressThatNoInterfaceHoldsIsRefused) {
  try {
    // The address belongs to a block reserved for documentation, so no interface should hold it.
    DnsSdResponder responder(HostAddress{"", "203.0.113.9"});
    FAIL() << "a responder was made on a foreign address";
  } catch (const NetworkError& error) {
    EXPECT_STREQ(error.what(), "No local interface has the address 203.0.113.9");
  }
}

// Avahi never uses loopback: a responder there takes registrations that nobody hears, and must
// still start, register, withdraw and close cleanly.
TEST(DnsSdResponderTest, LoopbackResponderTakesRegistrationsSilently) {
  DnsSdResponder responder(HostAddress{"", "127.0.0.1"});
  responder.registerService("_adsb._tcp.local.", "loopback", 30125, "planemux");
  responder.withdrawAll();
  // The same name and port must be accepted again once withdrawAll has released them.
  responder.registerService("_adsb._tcp.local.", "loopback", 30125, "planemux");
  responder.close();
  // Closing twice must be harmless.
  responder.close();
}

TEST(DnsSdResponderTest, InvalidServiceTypeIsRefusedWithAvahisReason) {
  DnsSdResponder responder(HostAddress{"", "127.0.0.1"});
  try {
    responder.registerService("adsb", "bad type", 30126, "planemux");
    FAIL() << "an invalid service type was accepted";
  } catch (const NetworkError& error) {
    EXPECT_STREQ(error.what(), "Invalid service type");
  }
  // A refused registration must leave the responder usable: this valid one must not throw.
  responder.registerService("_adsb._tcp.local.", "still works", 30126, "planemux");
}

// Two responders register the same service name on one link, and the later one must appear as
// "planemux #2". The different ports, 30127 and 30128, tell the two apart in the browser's lines.
TEST(DnsSdResponderTest, NameTakenOnTheLinkIsRenamed) {
  std::string whyNot;
  auto namespaces = NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  // A second responder on the browser's side already holds the name.
  ASSERT_TRUE(namespaces->ipInB("addr add 10.231.0.3/24 dev pmveth-b"));
  auto browser = startZeroconfBrowser(*namespaces, BROWSE_LIMIT);
  ASSERT_TRUE(browser);

  std::optional<DnsSdResponder> holder;
  std::optional<DnsSdResponder> newcomer;
  {
    EnterNetworkNamespace inB(namespaces->nameB());
    holder.emplace(HostAddress{"", "10.231.0.3"});
  }
  holder->registerService("_adsb._tcp.local.", "planemux", 30127, "planemux");
  // The holder's service must be visible before the newcomer registers. Without this wait both
  // could claim the name at about the same time, and which of them is renamed would be left to
  // chance.
  ASSERT_TRUE(browser->waitForLine("ADD planemux._adsb._tcp.local.|30127|", BROWSE_LIMIT));

  {
    EnterNetworkNamespace inA(namespaces->nameA());
    newcomer.emplace(HostAddress{"", NetworkNamespacePair::ADDRESS_A});
  }
  newcomer->registerService("_adsb._tcp.local.", "planemux", 30128, "planemux");
  auto renamed = browser->waitForLine("ADD ", BROWSE_LIMIT);
  ASSERT_TRUE(renamed);
  // Port 30128 and the first namespace's address show that the renamed service is the newcomer's,
  // not the holder's.
  EXPECT_EQ(*renamed, "ADD planemux #2._adsb._tcp.local.|30128|planemux|10.231.0.1");
}

}  // namespace
}  // namespace planemux
