#include "platform/TcpConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/NameResolution.h"
#include "platform/NetworkError.h"

namespace planemux {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Rounds down, so 0.9 ms left gives 0. A passed deadline also gives 0, since poll would take a
// negative value as no limit.
int remainingMs(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

TcpConnection::TcpConnection() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw errnoError(errno);
}

TcpConnection::TcpConnection(int acceptedFd) : TcpConnection() { setSocket(acceptedFd); }

TcpConnection::~TcpConnection() {
  close();
  ::close(wakeFd_);
}

// Does not close an earlier socket, so fd_ must be -1 on entry; connect closes an open one first.
void TcpConnection::setSocket(int fd) {
  std::lock_guard lock(fdMutex_);
  fd_ = fd;
  // A shutdown() that came while no socket was open still has to reach this one.
  if (shutdown_.load()) ::shutdown(fd_, SHUT_RDWR);
}

int TcpConnection::pollSocket(short events, int timeoutMs) {
  // Fixed once, so a poll interrupted by a signal goes on with only the time that is left.
  Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (shutdown_.load()) return -1;
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    int result = ::poll(fds, 2, timeoutMs < 0 ? -1 : remainingMs(deadline));
    if (result < 0) {
      if (errno == EINTR) continue;
      throw errnoError(errno);
    }
    // Tested before the socket's own result, so shutdown wins when both are ready. An error or
    // hang-up on the socket counts as ready and is left for the caller's next system call to
    // report.
    if (fds[1].revents != 0) return -1;
    if (result == 0) return 0;
    return 1;
  }
}

void TcpConnection::connect(const std::string& host, std::optional<std::int64_t> port, const Options& options) {
  std::uint16_t portNumber = checkedPort(port);
  if (isOpen()) close();

  std::string service = std::to_string(portNumber);
  AddressList list =
      resolveStreamAddresses(host.empty() ? nullptr : host.c_str(), service.c_str(), AF_UNSPEC, AI_NUMERICSERV);

  std::optional<NetworkError> lastError;
  for (addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    try {
      connectTo(entry->ai_addr, entry->ai_addrlen, entry->ai_family, options);
      return;
    } catch (const NetworkError& error) {
      close();
      // Shutdown ends the whole attempt. Any other failure lets the next address try with a fresh
      // socket, and the last one is reported.
      if (shutdown_.load()) throw;
      lastError = error;
    }
  }
  throw lastError.value_or(NetworkError("No address for " + host));
}

void TcpConnection::connectTo(const void* address, unsigned addressLength, int family, const Options& options) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) throw errnoError(errno);
  setSocket(fd);

  int on = options.noDelay ? 1 : 0;
  if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0) throw errnoError(errno);
  // Before connect, so that the window scale offered in the handshake fits the buffer.
  if (options.receiveBufferSize > 0 &&
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferSize, sizeof options.receiveBufferSize) < 0) {
    throw errnoError(errno);
  }

  // Non-blocking connect and a poll, so that shutdown() can end the wait.
  if (::connect(fd_, static_cast<const sockaddr*>(address), addressLength) < 0) {
    if (errno != EINPROGRESS) throw errnoError(errno);
    if (pollSocket(POLLOUT, -1) < 0) throw errnoError(ECONNABORTED);
    // Poll reports a failed attempt as ready too; only SO_ERROR tells whether the connection was
    // made.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) < 0) throw errnoError(errno);
    if (error != 0) throw errnoError(error);
  }
  if (shutdown_.load()) throw errnoError(ECONNABORTED);
}

std::size_t TcpConnection::available() const {
  int count = 0;
  if (::ioctl(fd_, FIONREAD, &count) < 0) throw errnoError(errno);
  return static_cast<std::size_t>(count);
}

bool TcpConnection::waitReadable(std::chrono::milliseconds timeout) {
  if (fd_ < 0) throw errnoError(EBADF);
  return pollSocket(POLLIN, static_cast<int>(timeout.count())) != 0;
}

std::size_t TcpConnection::read(void* buffer, std::size_t capacity) {
  if (fd_ < 0) throw errnoError(EBADF);
  for (;;) {
    // After shutdown() the result is 0 even if received bytes are still queued.
    if (pollSocket(POLLIN, -1) < 0) return 0;
    ssize_t count = ::recv(fd_, buffer, capacity, 0);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) throw errnoError(errno);
  }
}

std::size_t TcpConnection::readNow(void* buffer, std::size_t capacity) {
  if (fd_ < 0) throw errnoError(EBADF);
  for (;;) {
    if (shutdown_.load()) return 0;
    ssize_t count = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) throw errnoError(errno);
  }
}

void TcpConnection::writeAll(const void* data, std::size_t size) {
  if (fd_ < 0) throw errnoError(EBADF);
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    if (shutdown_.load()) throw errnoError(EPIPE);
    // May take only a part: if 4 of 10 bytes go out, the loop continues with the other 6.
    // MSG_NOSIGNAL makes a broken connection return EPIPE instead of raising SIGPIPE, which ends a
    // process by default.
    ssize_t written = ::send(fd_, next, size, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw errnoError(errno);
      if (pollSocket(POLLOUT, -1) < 0) throw errnoError(EPIPE);
      continue;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
}

void TcpConnection::shutdown() {
  // Keeps the owner from closing fd_ between the test and the call below, when its number could
  // already belong to another descriptor. As setSocket takes the same lock, either it sees the
  // flag or this call sees the new socket.
  std::lock_guard lock(fdMutex_);
  shutdown_.store(true);
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpConnection::close() {
  std::lock_guard lock(fdMutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace planemux
