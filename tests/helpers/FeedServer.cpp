#include "helpers/FeedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace planemux::testing {
namespace {

int listenOn(std::uint16_t port, std::uint16_t& bound) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("test server cannot listen");
  }
  // For port 0 the system picks the port, so the real number has to be read back from the socket.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  bound = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FeedServer::FeedServer(std::uint16_t port) {
  listenFd_ = listenOn(port, port_);
  acceptThread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      // The short time-out lets the loop see stop_ even when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      // Counted after the descriptor is stored, so a test that sees the new count also finds the
      // connection in the list.
      ++accepted_;
    }
  });
}

FeedServer::~FeedServer() {
  stop_ = true;
  // The thread must end before the descriptors close, as it still polls listenFd_ and may add a
  // connection.
  acceptThread_.join();
  ::close(listenFd_);
  std::lock_guard lock(mutex_);
  for (int fd : connections_) {
    if (fd >= 0) ::close(fd);
  }
}

bool FeedServer::waitForConnections(int count, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (accepted_.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int FeedServer::newest() const {
  std::lock_guard lock(mutex_);
  if (connections_.empty() || connections_.back() < 0) throw std::runtime_error("no open connection");
  return connections_.back();
}

void FeedServer::write(std::string_view bytes, std::size_t pieceSize, std::chrono::microseconds pause) {
  int fd = newest();
  // Size 0 means everything in one piece. With a size of 4, ten bytes are offered as 4, 4 and 2.
  std::size_t step = pieceSize == 0 ? bytes.size() : pieceSize;
  for (std::size_t sent = 0; sent < bytes.size();) {
    std::size_t piece = std::min(step, bytes.size() - sent);
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the test program. The call may take less than offered, so the offset moves by what was
    // written.
    ssize_t written = ::send(fd, bytes.data() + sent, piece, MSG_NOSIGNAL);
    if (written <= 0) throw std::runtime_error("test server cannot write");
    sent += static_cast<std::size_t>(written);
    if (pause.count() > 0 && sent < bytes.size()) std::this_thread::sleep_for(pause);
  }
}

void FeedServer::write(const std::vector<std::uint8_t>& bytes, std::size_t pieceSize, std::chrono::microseconds pause) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), pieceSize, pause);
}

void FeedServer::writeCut(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& cuts,
                          std::chrono::microseconds pause) {
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  // The offsets must ascend and lie within the bytes: cuts 3 and 7 in ten bytes give pieces of 3,
  // 4 and 3.
  for (std::size_t cut : cuts) {
    write(all.substr(start, cut - start));
    std::this_thread::sleep_for(pause);
    start = cut;
  }
  write(all.substr(start));
}

void FeedServer::close() {
  std::lock_guard lock(mutex_);
  if (connections_.empty() || connections_.back() < 0) return;
  ::close(connections_.back());
  connections_.back() = -1;
}

void FeedServer::reset() {
  std::lock_guard lock(mutex_);
  if (connections_.empty() || connections_.back() < 0) return;
  // Lingering for zero seconds makes the close drop unsent data and send a reset instead of the
  // orderly end.
  linger immediate{1, 0};
  ::setsockopt(connections_.back(), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
  ::close(connections_.back());
  connections_.back() = -1;
}

}  // namespace planemux::testing
