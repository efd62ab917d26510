#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace planemux::testing {

// The loopback addresses 127.0.1.1, 127.0.1.2, ...: `count` clients that a server tells apart.
std::vector<std::string> loopbackSources(int count);

// Connections to 127.0.0.1:port from the given source addresses in turn, each of which sends the
// start of a request and then falls silent, as a slow client does. POSIX sockets of their own, so
// the test chooses the source address.
class SlowClients {
 public:
  SlowClients(std::uint16_t port, int count, const std::vector<std::string>& sources);
  ~SlowClients();
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;

  std::size_t size() const { return fds_.size(); }
  // How many the server has not closed (no end of stream, no reset).
  std::size_t open() const;
  // Polls until the server has closed all but `count` of them; false after the time-out.
  bool waitUntilOpen(std::size_t count, std::chrono::milliseconds timeout) const;
  // Closes them in order (the destructor resets those left).
  void leave();

 private:
  std::vector<int> fds_;
};

// One request from `source` to 127.0.0.1:port: the whole answer up to the server's close, or none
// when the connection fails or no close comes within the time-out.
std::optional<std::string> requestFrom(const std::string& source, std::uint16_t port, const std::string& request,
                                       std::chrono::milliseconds timeout);

}  // namespace planemux::testing
