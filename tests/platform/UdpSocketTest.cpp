/*
 * Exercises UDP sockets with real datagrams on loopback: delivery, truncation, time-outs, shutdown
 * from another thread, and errors from bind and closed sockets. The fixture binds a receiver to a
 * port the system picks, and the tests send to whatever localPort() then reports. An empty
 * optional from receive means no datagram came, which must stay distinct from a datagram of zero
 * bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetworkError.h"
#include "platform/UdpSocket.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class UdpSocketTest : public ::testing::Test {
 protected:
  UdpSocketTest() { receiver.bind("127.0.0.1", 0); }

  UdpSocket receiver;
  // Larger than the biggest UDP payload, so truncation happens just in the test that passes its
  // own small buffer.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
};

TEST_F(UdpSocketTest, DeliversOneDatagramWithItsSender) {
  UdpSocket sender;
  sender.sendTo("127.0.0.1", receiver.localPort(), bytes("hello"));
  auto datagram = receiver.receive(buffer, 5s);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(datagram->size)), "hello");
  EXPECT_EQ(datagram->sender.text(), "/127.0.0.1");
  EXPECT_EQ(datagram->senderPort, sender.localPort());
}

TEST_F(UdpSocketTest, EmptyHostAndNamesReachTheLoopbackAddress) {
  UdpSocket sender;
  sender.sendTo("", receiver.localPort(), bytes("empty"));
  sender.sendTo("localhost", receiver.localPort(), bytes("named"));
  for (const char* expected : {"empty", "named"}) {
    auto datagram = receiver.receive(buffer, 5s);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(datagram->size)), expected);
  }
}

TEST_F(UdpSocketTest, EmptyDatagramAndDatagramLongerThanTheBuffer) {
  UdpSocket sender;
  sender.sendTo("127.0.0.1", receiver.localPort(), {});
  sender.sendTo("127.0.0.1", receiver.localPort(), bytes("0123456789"));
  auto empty = receiver.receive(buffer, 5s);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  // Four bytes of room for ten: the datagram is cut to "0123", and size reports what was stored,
  // not what was sent.
  std::vector<std::uint8_t> small(4);
  auto cut = receiver.receive(small, 5s);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size, 4u);
  EXPECT_EQ(std::string(small.begin(), small.end()), "0123");
}

TEST_F(UdpSocketTest, ReceiveGivesNoneAfterItsTimeOut) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(receiver.receive(buffer, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 45ms);
}

TEST_F(UdpSocketTest, ShutdownEndsAWaitingReceiveAndEveryLaterOne) {
  std::optional<UdpSocket::Datagram> result;
  std::chrono::steady_clock::duration waited{};
  std::thread owner([&] {
    auto started = std::chrono::steady_clock::now();
    result = receiver.receive(buffer, 30s);
    waited = std::chrono::steady_clock::now() - started;
  });
  // Lets the thread reach receive before the shutdown. If it is late, its receive starts after the
  // shutdown and must come back empty just the same.
  std::this_thread::sleep_for(50ms);
  receiver.shutdown();
  // result and waited are plain variables written by the thread, so they may be read only after
  // the join.
  owner.join();
  EXPECT_FALSE(result);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(receiver.isShutDown());

  UdpSocket sender;
  sender.sendTo("127.0.0.1", receiver.localPort(), bytes("late"));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(receiver.receive(buffer, 5s)) << "a datagram after shutdown is not handed out";
}

TEST(UdpSocketBindTest, PortTakenOrOutOfRangeIsAnError) {
  UdpSocket first;
  first.bind("", 0);
  UdpSocket second;
  try {
    second.bind("", first.localPort());
    FAIL() << "bound a taken port";
  } catch (const NetworkError& error) {
    EXPECT_STREQ(error.what(), "Address already in use");
  }
  // The same unbound socket is tried three times: above 65535, below 0, and with no port at all.
  UdpSocket third;
  EXPECT_THROW(third.bind("", 70000), NetworkError);
  EXPECT_THROW(third.bind("", -1), NetworkError);
  EXPECT_THROW(third.bind("", std::nullopt), NetworkError);
}

TEST(UdpSocketBindTest, ClosedSocketRefusesToWork) {
  UdpSocket socket;
  socket.close();
  // A second close must pass without an exception.
  socket.close();
  EXPECT_FALSE(socket.isOpen());
  std::vector<std::uint8_t> buffer(16);
  EXPECT_THROW(socket.receive(buffer, 10ms), NetworkError);
  EXPECT_THROW(socket.sendTo("127.0.0.1", 9, buffer), NetworkError);
}

}  // namespace
}  // namespace planemux
