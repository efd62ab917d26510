/*
 * Checks a listening TCP socket over real loopback connections: how long accept waits, which binds
 * are refused and what closing does. The listeners that succeed ask for port 0 and let the system
 * pick a free one, so the tests read the number back through port() before they connect or bind
 * again.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/NetworkError.h"
#include "platform/TcpListener.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TcpListenerTest, AcceptTimesOutWhenNobodyComes) {
  TcpListener listener("127.0.0.1", 0, 50);
  auto started = Clock::now();
  EXPECT_EQ(listener.accept(200ms), nullptr);
  auto waited = Clock::now() - started;
  // The 10 ms of slack allows for a wait that ends slightly early by this clock.
  EXPECT_GE(waited, 190ms);
  EXPECT_LT(waited, 2s);
}

TEST(TcpListenerTest, EveryAddressListenerAcceptsOnLoopback) {
  TcpListener listener("", 0, 50);
  ASSERT_NE(listener.port(), 0);
  TcpConnection client;
  client.connect("127.0.0.1", listener.port());
  auto accepted = listener.accept(5s);
  ASSERT_TRUE(accepted);
  client.writeAll("x");
  ASSERT_TRUE(accepted->waitReadable(5s));
  EXPECT_EQ(accepted->available(), 1u);
}

TEST(TcpListenerTest, PortInUseIsRefused) {
  TcpListener first("127.0.0.1", 0, 50);
  // The port is held on loopback alone, yet a bind to the empty host must fail too, since that
  // covers loopback as well.
  for (const char* host : {"127.0.0.1", ""}) {
    try {
      TcpListener second(host, first.port(), 50);
      ADD_FAILURE() << "bound twice to port " << first.port() << " on '" << host << "'";
    } catch (const NetworkError& error) {
      EXPECT_STREQ(error.what(), "Address already in use");
    }
  }
}

TEST(TcpListenerTest, PortOutsideTheRangeIsRefused) {
  EXPECT_THROW(TcpListener("127.0.0.1", 70000, 50), NetworkError);
  EXPECT_THROW(TcpListener("127.0.0.1", std::nullopt, 50), NetworkError);
}

TEST(TcpListenerTest, ClosedListenerRefusesConnections) {
  TcpListener listener("127.0.0.1", 0, 50);
  std::uint16_t port = listener.port();
  listener.close();
  EXPECT_FALSE(listener.isOpen());
  TcpConnection client;
  EXPECT_THROW(client.connect("127.0.0.1", port), NetworkError);
}

}  // namespace
}  // namespace planemux
