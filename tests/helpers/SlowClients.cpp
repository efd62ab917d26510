#include "helpers/SlowClients.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace planemux::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
  return socketAddress;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ::poll(&entry, 1, left < 0 ? 0 : static_cast<int>(left)) == 1;
}

// A non-blocking socket from `source` on its way to 127.0.0.1:port; -1 when none could be made.
// Its port is an ephemeral one that a test server may be given next: it may linger in TIME_WAIT
// only as a reusable address, or a listener bound to every address could not take that port.
int connectFrom(const std::string& source, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in local = loopback(source, 0), remote = loopback("127.0.0.1", port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::vector<std::string> loopbackSources(int count) {
  std::vector<std::string> sources;
  for (int i = 0; i < count; ++i) sources.push_back("127.0.1." + std::to_string(i + 1));
  return sources;
}

SlowClients::SlowClients(std::uint16_t port, int count, const std::vector<std::string>& sources) {
  for (int i = 0; i < count; ++i) {
    const int fd = connectFrom(sources[static_cast<std::size_t>(i) % sources.size()], port);
    if (fd < 0) break;
    fds_.push_back(fd);
  }
  // Loopback connections complete in the listener's backlog, taken or not.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (int fd : fds_) {
    if (waitFor(fd, POLLOUT, deadline)) (void)::send(fd, "GET /kml HTTP/1.1\r\nHo", 21, MSG_NOSIGNAL);
  }
}

SlowClients::~SlowClients() {
  // Reset: thousands of orderly closes would leave as many ports in TIME_WAIT.
  const linger abort{1, 0};
  for (int fd : fds_) ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  leave();
}

std::size_t SlowClients::open() const {
  std::size_t count = 0;
  for (int fd : fds_) {
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++count;
  }
  return count;
}

bool SlowClients::waitUntilOpen(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (open() > count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void SlowClients::leave() {
  for (int fd : fds_) ::close(fd);
  fds_.clear();
}

std::optional<std::string> requestFrom(const std::string& source, std::uint16_t port, const std::string& request,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int fd = connectFrom(source, port);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> answer;
  if (waitFor(fd, POLLOUT, deadline) &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    std::string text;
    char buffer[4096];
    while (waitFor(fd, POLLIN, deadline)) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        if (got == 0) answer = text;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace planemux::testing
