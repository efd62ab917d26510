/*
 * Plays an rtl_tcp server on loopback, following one plan per connection. A single background
 * thread accepts a client, sends header and samples, ends the connection as planned and only then
 * accepts the next. While it sends or pauses it also collects the client's commands. Progress goes
 * into one record per connection under mutex_, and changed_ wakes the test threads that wait on
 * those records.
 */
#include "helpers/RtlTcpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>

namespace planemux::testing {
namespace {

// "RTL0", tuner type 5 (R820T), 29 gain steps: what a real dongle announces.
constexpr std::uint8_t kHeader[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

RtlTcpTestServer::RtlTcpTestServer(std::vector<Plan> plans, std::uint16_t port) : plans_(std::move(plans)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Lets a fixed port be bound again while connections of an earlier server on it are still in
  // TIME_WAIT.
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(listenFd_, 4) < 0) {
    throw std::runtime_error("test server: cannot listen on port " + std::to_string(port));
  }
  // Reads the address back because with port 0 the kernel picks the port at bind.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, since run() uses both descriptors at once.
  thread_ = std::thread([this] { run(); });
}

RtlTcpTestServer::~RtlTcpTestServer() {
  stopping_.store(true);
  std::uint64_t one = 1;
  // Nothing reads this counter back, so wakeFd_ stays readable and each later poll of the thread
  // sees it too. That one write ends a wait at any depth, and the join can then finish before the
  // descriptors are closed.
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
}

void RtlTcpTestServer::run() {
  for (std::size_t index = 0; !stopping_.load(); ++index) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // A failed accept must not use up a plan or a record number. At index 0 this wraps around,
      // and the loop's increment brings it back to 0.
      --index;
      continue;
    }
    {
      // Added before serving, because serve() and takeCommands() reach the record by this index.
      std::lock_guard lock(mutex_);
      records_.emplace_back();
    }
    changed_.notify_all();
    // The last plan repeats: with two plans, connections 1, 2 and 3 all get plan 1.
    serve(fd, plans_[std::min(index, plans_.size() - 1)], index);
    ::close(fd);
    {
      // Set after the close, so once waitForServed() succeeds the server's end of the connection
      // is already closed.
      std::lock_guard lock(mutex_);
      records_[index].served = true;
    }
    changed_.notify_all();
  }
}

// Returning early at any step means that the client has gone, the socket failed or the server is
// stopping; run() closes the socket in each case.
void RtlTcpTestServer::serve(int fd, const Plan& plan, std::size_t index) {
  if (plan.sendHeader) {
    std::size_t offset = 0;
    // The pieces are lengths that may not add up to more than the 12 header bytes. {4, 8} sends
    // "RTL0", waits 20 ms and sends the rest.
    for (std::size_t piece : plan.headerPieces) {
      if (offset > 0 && !pause(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), fd, index)) return;
      if (!sendAll(fd, kHeader + offset, piece, index)) return;
      offset += piece;
    }
  }
  std::mt19937 random(plan.seed);
  std::uniform_int_distribution<std::size_t> pieceSize(plan.minPiece, plan.maxPiece);
  const auto started = std::chrono::steady_clock::now();
  std::int64_t sent = 0;
  bool more = !plan.samples.empty();
  while (more) {
    for (std::size_t offset = 0; offset < plan.samples.size();) {
      const std::size_t size = std::min(pieceSize(random), plan.samples.size() - offset);
      if (!sendAll(fd, plan.samples.data() + offset, size, index)) return;
      offset += size;
      sent += static_cast<std::int64_t>(size);
      if (plan.bytesPerSecond > 0) {
        // The due time counts from the start over all bytes sent, so a late piece does not shift
        // the later ones. At 2,000,000 bytes per second, 500,000 bytes sent are due 250 ms after
        // the start.
        const auto due = started + std::chrono::microseconds(sent * 1'000'000 / plan.bytesPerSecond);
        if (!pause(due, fd, index)) return;
      }
    }
    // A looping plan leaves this loop only through a return, so its samplesSent is never set.
    more = plan.loop;
  }
  {
    std::lock_guard lock(mutex_);
    records_[index].samplesSent = true;
  }
  changed_.notify_all();
  if (plan.end != Plan::End::Hold && !pause(std::chrono::steady_clock::now() + plan.endAfter, fd, index)) return;
  if (plan.end == Plan::End::Reset) {
    // Takes effect at the close in run().
    linger hard{1, 0};  // close with a reset instead of a clean end of stream
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    return;
  }
  if (plan.end == Plan::End::Close) return;
  // Holds the connection until the client closes it or the server stops; the hour is just the
  // length of one round.
  while (pause(std::chrono::steady_clock::now() + std::chrono::hours(1), fd, index)) {
  }
}

// Reads until the socket has nothing more and returns true, or returns false once the client has
// closed or the read failed. Commands are five bytes, a code and a big-endian 32-bit value: 04 00
// 00 01 2C becomes {4, 300}. TCP may split them anywhere, so an incomplete rest stays in pending
// for the next read.
bool RtlTcpTestServer::takeCommands(int fd, std::size_t index) {
  std::uint8_t bytes[256];
  for (;;) {
    const ssize_t count = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (count < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex_);
    Record& record = records_[index];
    if (count <= 0) {
      record.clientClosed = true;
      changed_.notify_all();
      return false;
    }
    record.pending.insert(record.pending.end(), bytes, bytes + count);
    while (record.pending.size() >= 5) {
      const auto* p = record.pending.data();
      record.commands.push_back({p[0], static_cast<std::uint32_t>(p[1]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
                                           static_cast<std::uint32_t>(p[3]) << 8 | p[4]});
      record.pending.erase(record.pending.begin(), record.pending.begin() + 5);
    }
    changed_.notify_all();
  }
}

// Waits until the given time while still taking commands, and recomputes the time left after each
// wake-up. A time already past gives a zero timeout, so even then the socket is looked at once.
bool RtlTcpTestServer::pause(std::chrono::steady_clock::time_point until, int fd, std::size_t index) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) return false;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !takeCommands(fd, index)) return false;
    if (ready == 0) return true;
  }
}

bool RtlTcpTestServer::waitWritable(int fd, std::size_t index) {
  for (;;) {
    // Watches for input as well, so commands are recorded even while a client that does not read
    // keeps the send buffer full.
    pollfd fds[2] = {{fd, POLLIN | POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) return false;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !takeCommands(fd, index)) return false;
    if (fds[0].revents & POLLOUT) return true;
  }
}

bool RtlTcpTestServer::sendAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t index) {
  while (size > 0) {
    if (!waitWritable(fd, index)) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. The send may take only part of the data, and the loop goes on
    // with the rest.
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

template <typename Predicate>
bool RtlTcpTestServer::waitFor(std::chrono::milliseconds timeout, Predicate predicate) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so it must read records_ directly; calling connections()
  // or commands() from it would lock the mutex twice.
  return changed_.wait_for(lock, timeout, [&] { return predicate(); });
}

std::size_t RtlTcpTestServer::connections() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

std::vector<RtlTcpTestServer::Command> RtlTcpTestServer::commands(std::size_t connection) const {
  std::lock_guard lock(mutex_);
  // Returns a copy, which the server thread cannot change afterwards; a connection not made yet
  // gives an empty list.
  return connection < records_.size() ? records_[connection].commands : std::vector<Command>{};
}

bool RtlTcpTestServer::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
  return waitFor(timeout, [&] { return records_.size() >= count; });
}

bool RtlTcpTestServer::waitForCommands(std::size_t connection, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
  // The bounds check lets a test wait on a connection that has not arrived yet.
  return waitFor(timeout,
                 [&] { return connection < records_.size() && records_[connection].commands.size() >= count; });
}

bool RtlTcpTestServer::waitForClientClose(std::size_t connection, std::chrono::milliseconds timeout) const {
  return waitFor(timeout, [&] { return connection < records_.size() && records_[connection].clientClosed; });
}

bool RtlTcpTestServer::waitForServed(std::size_t connection, std::chrono::milliseconds timeout) const {
  return waitFor(timeout, [&] { return connection < records_.size() && records_[connection].served; });
}

bool RtlTcpTestServer::waitForSamplesSent(std::size_t connection, std::chrono::milliseconds timeout) const {
  return waitFor(timeout, [&] { return connection < records_.size() && records_[connection].samplesSent; });
}

}  // namespace planemux::testing
