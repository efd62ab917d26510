/*
 * Opens a listening socket and turns incoming connections into TcpConnection objects that the
 * caller owns. The constructor resolves, binds and listens, or throws with nothing left open;
 * accept then polls against a deadline, giving null on time-out and an exception on a real
 * failure. An accept loop can pass that exception to AcceptPause, which decides whether to retry
 * and reports a run of failures once.
 */
#include "platform/TcpListener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/NameResolution.h"
#include "platform/NetworkError.h"
#include "support/Console.h"

namespace planemux {
namespace {

// A bound socket of the address's family; the error of socket() or bind() otherwise.
int bindSocket(const sockaddr* address, socklen_t length) {
  int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) throw errnoError(errno);
  int on = 1;
  // A restarted service can bind again while old connections linger in TIME_WAIT.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // With IPV6_V6ONLY off, a socket bound to the IPv6 any address takes IPv4 peers as well.
  if (address->sa_family == AF_INET6) {
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::bind(fd, address, length) < 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    throw errnoError(error);
  }
  return fd;
}

}  // namespace

TcpListener::TcpListener(const std::string& host, std::optional<std::int64_t> port, int backlog) {
  std::uint16_t portNumber = checkedPort(port);
  if (host.empty()) {
    // Every address: one dual-stack socket, or plain IPv4 where the kernel has no IPv6.
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_addr = in6addr_any;
    any6.sin6_port = htons(portNumber);
    try {
      fd_ = bindSocket(reinterpret_cast<sockaddr*>(&any6), sizeof any6);
    } catch (const NetworkError& error) {
      // Only a missing address family leads to the IPv4 attempt; a port already in use, for
      // example, is reported as it is.
      if (error.code() != EAFNOSUPPORT) throw;
      sockaddr_in any4{};
      any4.sin_family = AF_INET;
      any4.sin_addr.s_addr = htonl(INADDR_ANY);
      any4.sin_port = htons(portNumber);
      fd_ = bindSocket(reinterpret_cast<sockaddr*>(&any4), sizeof any4);
    }
  } else {
    std::string service = std::to_string(portNumber);
    AddressList list = resolveStreamAddresses(host.c_str(), service.c_str(), AF_UNSPEC, AI_NUMERICSERV | AI_PASSIVE);
    // Only the first resolved address is bound; a failure there does not move on to the next.
    fd_ = bindSocket(list->ai_addr, list->ai_addrlen);
  }
  if (::listen(fd_, backlog) < 0) {
    int error = errno;
    // The destructor does not run when the constructor throws, so the socket has to be closed
    // here.
    close();
    throw errnoError(error);
  }
}

TcpListener::~TcpListener() { close(); }

std::unique_ptr<TcpConnection> TcpListener::accept(std::chrono::milliseconds timeout) {
  if (fd_ < 0) throw errnoError(EBADF);
  // Retries share one deadline: with a time-out of 500 ms, a connection aborted after 200 ms
  // leaves 300 ms for the next poll.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw errnoError(errno);
    }
    if (ready == 0) return nullptr;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // The TcpConnection constructor throws when it gets no eventfd. It has not taken the
      // descriptor by then, so it is closed here.
      try {
        return std::unique_ptr<TcpConnection>(new TcpConnection(fd));
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
    // The peer may have given up between poll and accept; that is no failure of the listener.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
    throw errnoError(errno);
  }
}

bool AcceptPause::absorb(const std::exception& error) {
  int code = 0;
  // An exception of neither type leaves the code at 0, which is not in the list below, so the
  // caller has to handle it. EAGAIN is what std::thread reports when no thread can be created.
  if (const auto* network = dynamic_cast<const NetworkError*>(&error)) code = network->code();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) code = system->code().value();
  const bool passes = code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM || code == EAGAIN;
  if (!passes) return false;
  // Three EMFILE failures in a row print one line; after accepted() the next failure prints again.
  // The pause itself is left to the loop.
  if (!inEpisode_) Console::line(service_ + " cannot accept connections: " + error.what() + " (retrying)");
  inEpisode_ = true;
  return true;
}

std::uint16_t TcpListener::port() const {
  // Large enough for either family, as the constructor may have bound IPv6 or IPv4.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) throw errnoError(errno);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void TcpListener::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace planemux
