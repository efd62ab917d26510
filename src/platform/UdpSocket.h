#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/NetworkInterfaces.h"

namespace planemux {

// An IPv4 UDP socket, open from construction on; bind gives it a chosen local port, or the
// first send a free one.
//
// Threads: one owner thread calls everything except shutdown(). shutdown() may be called from
// any other thread at any time while the object lives: it ends a receive that is waiting, and
// every later receive returns none at once. Sending is not affected.
//
// Blocking: receive waits at most its time-out; sendTo waits only while the system has no room
// for the datagram; bind, shutdown and close never wait.
//
// Errors: NetworkError with the platform's description ("Address already in use").
class UdpSocket {
 public:
  struct Datagram {
    std::size_t size = 0;  // bytes placed at the start of the buffer
    HostAddress sender;    // no host name: "/1.2.3.4"
    std::uint16_t senderPort = 0;
  };

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to a numeric IPv4 `address` (empty: every local address) and `port` (0: a free port);
  // a missing port or one outside 0..65535 is an error.
  void bind(const std::string& address, std::optional<std::int64_t> port);
  // The local port (the chosen one when 0 was asked for, or after the first send).
  std::uint16_t localPort() const;

  // Resolves `host` (a name or a dotted address; empty: the loopback address) anew on every call
  // and sends `data` as one datagram to its first IPv4 address.
  void sendTo(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> data);

  // Waits up to `timeout` for one datagram and places it in `buffer` (a longer one is cut to the
  // buffer); none when the time ran out or after shutdown().
  std::optional<Datagram> receive(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

  // Any thread: ends a waiting receive (see the top of this header).
  void shutdown();
  bool isShutDown() const { return shutdown_.load(); }
  bool isOpen() const { return fd_ >= 0; }
  // Releases the socket; safe to call more than once.
  void close();

 private:
  int fd_ = -1;      // the owner's alone
  int wakeFd_ = -1;  // eventfd that shutdown() makes readable, for the life of the object
  std::atomic<bool> shutdown_{false};
};

}  // namespace planemux
