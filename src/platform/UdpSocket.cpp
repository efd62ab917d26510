/*
 * Sends and receives IPv4 datagrams on one socket that is created with the object and cannot be
 * reopened after close(). receive polls the socket together with an eventfd; shutdown() sets a
 * flag and makes that eventfd readable, which ends the current wait and all later ones. shutdown()
 * touches neither fd_ nor its state, so it needs no lock against the owner thread.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NetworkError.h"

namespace planemux {
namespace {

// A passed deadline gives 0, so a receive with a zero or negative time-out still looks once for a
// datagram already queued.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::string dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

UdpSocket::UdpSocket() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw errnoError(errno);
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd_ < 0) {
    // The destructor does not run after a throw here, so the eventfd is closed by hand, with errno
    // saved first.
    int error = errno;
    ::close(wakeFd_);
    throw errnoError(error);
  }
}

UdpSocket::~UdpSocket() {
  close();
  ::close(wakeFd_);
}

void UdpSocket::bind(const std::string& address, std::optional<std::int64_t> port) {
  if (fd_ < 0) throw errnoError(EBADF);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(checkedPort(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // inet_pton takes only dotted addresses, so a name such as "localhost" is refused, not resolved.
  if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    throw NetworkError("Not a numeric IPv4 address: " + address);
  }
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) throw errnoError(errno);
}

std::uint16_t UdpSocket::localPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // A socket that has neither been bound nor sent anything reports port 0.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) < 0) throw errnoError(errno);
  return ntohs(local.sin_port);
}

void UdpSocket::sendTo(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> data) {
  if (fd_ < 0) throw errnoError(EBADF);
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  if (host.empty()) {
    destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    std::string address = resolveIpv4Address(host).address;
    ::inet_pton(AF_INET, address.c_str(), &destination.sin_addr);
  }
  for (;;) {
    // A datagram goes out whole or not at all, so there is no remainder to send, and after an
    // interruption the same call can be repeated. Empty data is sent as a datagram of length 0.
    ssize_t sent = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent >= 0) return;
    if (errno != EINTR) throw errnoError(errno);
  }
}

std::optional<UdpSocket::Datagram> UdpSocket::receive(std::span<std::uint8_t> buffer,
                                                      std::chrono::milliseconds timeout) {
  if (fd_ < 0) throw errnoError(EBADF);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (shutdown_.load()) return std::nullopt;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, remainingMs(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw errnoError(errno);
    }
    // Tested first, so after shutdown() a datagram that is already queued is not delivered.
    if (fds[1].revents != 0) return std::nullopt;
    if (ready == 0) return std::nullopt;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // The socket itself is blocking; MSG_DONTWAIT keeps this call from waiting past the deadline
    // when the datagram poll saw is gone. A result of 0 is an empty datagram, returned with size 0
    // and distinct from none.
    ssize_t size =
        ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (size >= 0)
      return Datagram{static_cast<std::size_t>(size), HostAddress{"", dotted(from.sin_addr)}, ntohs(from.sin_port)};
    // A datagram that failed its checksum is dropped after poll saw it: wait for the next.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) throw errnoError(errno);
  }
}

void UdpSocket::shutdown() {
  shutdown_.store(true);
  // The eventfd is never read, so it stays readable from here on.
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void UdpSocket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace planemux
