/*
 * Exercises TcpConnection over loopback, and in private network namespaces where a test needs a
 * network that does not answer. Most tests take a connected pair, write on one end and check
 * waitReadable, available and the reads on the other. The later ones block a read, a write or a
 * connect in a second thread, confirm with a short wait that it really is blocked, then call
 * shutdown from the test thread and require it to wake within two seconds. Failures are compared
 * by the text of NetworkError, so that wording is part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreePort.h"
#include "helpers/NetworkNamespaces.h"
#include "platform/NetworkError.h"
#include "platform/TcpConnection.h"
#include "platform/TcpListener.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One thread can do both halves because the kernel completes the handshake for a listening socket
// before accept is called. The listener is declared first, so its port exists by the time the
// constructor body connects.
struct ConnectedPair {
  TcpListener listener{"127.0.0.1", 0, 5};
  TcpConnection client;
  std::unique_ptr<TcpConnection> server;

  ConnectedPair() {
    client.connect("127.0.0.1", listener.port());
    server = listener.accept(5s);
  }
};

// Makes a single read of at most 256 bytes, so it may return less than was sent. An empty string
// stands for end of stream or a connection that was shut down.
std::string readSome(TcpConnection& connection) {
  char buffer[256];
  std::size_t count = connection.read(buffer, sizeof buffer);
  return std::string(buffer, count);
}

TEST(TcpConnectionTest, BytesTravelBothWaysAndAvailableCountsThem) {
  ConnectedPair pair;
  ASSERT_TRUE(pair.server);
  EXPECT_EQ(pair.server->available(), 0u);
  EXPECT_FALSE(pair.server->waitReadable(50ms));

  pair.client.writeAll("hello");
  // Waiting comes first because bytes written on one end take a moment to show on the other.
  ASSERT_TRUE(pair.server->waitReadable(5s));
  EXPECT_EQ(pair.server->available(), 5u);
  EXPECT_EQ(readSome(*pair.server), "hello");
  EXPECT_EQ(pair.server->available(), 0u);

  pair.server->writeAll("back");
  ASSERT_TRUE(pair.client.waitReadable(5s));
  EXPECT_EQ(readSome(pair.client), "back");
}

TEST(TcpConnectionTest, ReadReturnsWhatHasArrivedUpToTheCapacity) {
  ConnectedPair pair;
  pair.client.writeAll("0123456789");
  // waitReadable is satisfied by the first byte, so the loop below goes on until all ten have
  // arrived; without it the counts that follow would depend on timing.
  ASSERT_TRUE(pair.server->waitReadable(5s));
  while (pair.server->available() < 10) std::this_thread::sleep_for(1ms);
  char buffer[4];
  // Four of the ten bytes fit the buffer, and the other six must stay queued for the next read.
  EXPECT_EQ(pair.server->read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(readSome(*pair.server), "456789");
}

// A result of 0 from readNow is ambiguous: it can mean that nothing has arrived yet or that the
// connection was shut down.
TEST(TcpConnectionTest, ReadNowTakesWhatHasArrivedAndOtherwiseReturnsAtOnce) {
  ConnectedPair pair;
  char buffer[4];
  EXPECT_EQ(pair.server->readNow(buffer, sizeof buffer), 0u);  // nothing yet: no wait
  pair.client.writeAll("012345");
  while (pair.server->available() < 6) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pair.server->readNow(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(pair.server->readNow(buffer, sizeof buffer), 2u);
  // This byte is left unread before the shutdown, so the 0 below shows that shutdown hides data
  // already received, not that there was none.
  pair.client.writeAll("6");
  while (pair.server->available() < 1) std::this_thread::sleep_for(1ms);
  pair.server->shutdown();
  EXPECT_EQ(pair.server->readNow(buffer, sizeof buffer), 0u);  // as read after shutdown
}

// End of stream counts as readable while available is 0, so only a read that returns 0 tells a
// caller that the peer has gone.
TEST(TcpConnectionTest, EndOfStreamReadsZeroAndShowsNothingAvailable) {
  ConnectedPair pair;
  pair.client.close();
  ASSERT_TRUE(pair.server->waitReadable(5s));
  EXPECT_EQ(pair.server->available(), 0u);
  EXPECT_EQ(readSome(*pair.server), "");
}

TEST(TcpConnectionTest, ConnectFailuresCarryThePlatformsDescription) {
  const std::uint16_t closedPort = testing::freePort();
  // The port is optional and wider than 16 bits, so that a missing, negative or too large value
  // reaches connect intact instead of wrapping into a valid port.
  struct Case {
    std::optional<std::int64_t> port;
    const char* message;
  };
  // 65536 is the first value above the 16-bit range. The last case passes the range check and
  // fails only at the peer, where nothing listens.
  const std::vector<Case> cases = {
      {std::nullopt, "No port given"},
      {65536, "Port out of range: 65536"},
      {-1, "Port out of range: -1"},
      {closedPort, "Connection refused"},
  };
  for (const Case& item : cases) {
    TcpConnection connection;
    try {
      connection.connect("127.0.0.1", item.port);
      ADD_FAILURE() << "connected to port " << item.port.value_or(-99);
    } catch (const NetworkError& error) {
      EXPECT_STREQ(error.what(), item.message);
    }
    // Every kind of failure must leave the connection closed, whether it came before or after a
    // socket was needed.
    EXPECT_FALSE(connection.isOpen());
  }
}

TEST(TcpConnectionTest, HostNamesAreResolved) {
  TcpListener listener("127.0.0.1", 0, 5);
  TcpConnection connection;
  connection.connect("localhost", listener.port(), TcpConnection::Options{true, 131072});
  EXPECT_TRUE(listener.accept(5s));
}

TEST(TcpConnectionTest, UnresolvableHostGivesTheResolversDescription) {
  std::string whyNot;
  // Creating namespaces can fail on a given machine; the test is then skipped with the reason
  // instead of failing.
  auto namespaces = testing::NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  // Inside the namespace no name server is reachable, so the query never leaves the machine.
  testing::EnterNetworkNamespace inA(namespaces->nameA());
  TcpConnection connection;
  try {
    connection.connect("no-such-host.invalid", 30000);
    FAIL() << "connected to a name that does not resolve";
  } catch (const NetworkError& error) {
    std::string message = error.what();
    // Which of the two texts appears depends on how the resolver gives up, so both are accepted.
    EXPECT_TRUE(message == "Temporary failure in name resolution" || message == "Name or service not known") << message;
  }
}

TEST(TcpConnectionTest, ShutdownFromAnotherThreadWakesABlockedRead) {
  ConnectedPair pair;
  auto reader = std::async(std::launch::async, [&] { return readSome(*pair.server); });
  // A time-out here is the wanted result: it shows that the read is blocked before shutdown is
  // called.
  EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);
  pair.server->shutdown();
  ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(reader.get(), "");
  // After shutdown the connection reports readable without waiting, so a polling loop notices it
  // as well.
  EXPECT_TRUE(pair.server->waitReadable(0ms));
  // Closed only after the reader has returned, so no thread is still using the descriptor when it
  // is released.
  pair.server->close();
}

// A thousand blocks of 1 MiB are far more than the socket buffers take, and nobody reads the other
// end, so writeAll has to block. The shutdown must surface as an exception, not as a SIGPIPE that
// ends the process.
TEST(TcpConnectionTest, ShutdownWakesAWriteThatThePeerDoesNotDrain) {
  ConnectedPair pair;
  auto writer = std::async(std::launch::async, [&] {
    std::string block(1 << 20, 'x');
    try {
      for (int i = 0; i < 1000; ++i) pair.client.writeAll(block);
    } catch (const NetworkError& error) {
      return std::string(error.what());
    }
    return std::string("wrote everything");
  });
  EXPECT_EQ(writer.wait_for(200ms), std::future_status::timeout);
  pair.client.shutdown();
  ASSERT_EQ(writer.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(writer.get(), "Broken pipe");
}

// The listener would accept, so the failure can come only from the earlier shutdown, which has to
// be remembered even though no socket was connected yet.
TEST(TcpConnectionTest, ShutdownBeforeConnectMakesConnectFailAtOnce) {
  TcpListener listener("127.0.0.1", 0, 5);
  TcpConnection connection;
  connection.shutdown();
  EXPECT_THROW(connection.connect("127.0.0.1", listener.port()), NetworkError);
  EXPECT_FALSE(connection.isOpen());
}

TEST(TcpConnectionTest, ShutdownWakesAConnectStillWaitingForAnAnswer) {
  std::string whyNot;
  auto namespaces = testing::NetworkNamespacePair::create(whyNot);
  if (!namespaces) GTEST_SKIP() << whyNot;
  // Entered before the second thread is started, because a Linux thread begins in the network
  // namespace of the thread that creates it.
  testing::EnterNetworkNamespace inA(namespaces->nameA());
  // Nobody holds 10.231.0.77 on the link, so the attempt waits for address resolution.
  TcpConnection connection;
  auto started = Clock::now();
  auto attempt = std::async(std::launch::async, [&] {
    try {
      connection.connect("10.231.0.77", 30000);
    } catch (const NetworkError& error) {
      return std::string(error.what());
    }
    return std::string("connected");
  });
  EXPECT_EQ(attempt.wait_for(200ms), std::future_status::timeout);
  connection.shutdown();
  ASSERT_EQ(attempt.wait_for(2s), std::future_status::ready);
  // The text separates a connect ended by shutdown from one that failed by itself because the
  // address did not answer.
  EXPECT_EQ(attempt.get(), "Software caused connection abort");
  EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
}  // namespace planemux
