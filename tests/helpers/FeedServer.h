#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace planemux::testing {

// A TCP server on 127.0.0.1 (a free port, or the one given) for the feed inputs' tests: it
// accepts every connection and writes to the newest one what the test says, in the pieces the
// test chooses. POSIX sockets of its own, so it can also reset a connection.
class FeedServer {
 public:
  explicit FeedServer(std::uint16_t port = 0);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }
  // Waits until at least `count` connections have been accepted.
  bool waitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Writes to the newest connection, `pieceSize` bytes at a time with a short pause between.
  void write(std::string_view bytes, std::size_t pieceSize = 0, std::chrono::microseconds pause = {});
  void write(const std::vector<std::uint8_t>& bytes, std::size_t pieceSize = 0, std::chrono::microseconds pause = {});
  // Writes the bytes cut at the given offsets, pausing between the pieces.
  void writeCut(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& cuts,
                std::chrono::microseconds pause);
  // Closes the newest connection in order, or with a reset.
  void close();
  void reset();

 private:
  int newest() const;

  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<int> connections_;  // guarded by mutex_
  std::thread acceptThread_;
};

}  // namespace planemux::testing
