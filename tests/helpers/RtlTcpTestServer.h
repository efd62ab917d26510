#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace planemux::testing {

// An rtl_tcp server on 127.0.0.1 for tests: sends the 12-byte header, records the 5-byte
// commands of each connection and streams samples at a chosen rate in chosen piece sizes.
// Connections are served one after the other, each after a plan; connection k follows
// plans[k], the last plan serving every later connection. The destructor stops it.
class RtlTcpTestServer {
 public:
  struct Command {
    std::uint8_t code;
    std::uint32_t value;
    bool operator==(const Command&) const = default;
  };

  struct Plan {
    enum class End { Hold, Close, Reset };

    bool sendHeader = true;
    std::vector<std::size_t> headerPieces = {12};  // written 20 ms apart
    std::vector<std::uint8_t> samples;
    bool loop = false;             // send the samples again and again until the client leaves
    std::size_t minPiece = 65536;  // each write's size drawn uniformly in [minPiece, maxPiece]
    std::size_t maxPiece = 65536;
    std::uint32_t seed = 1;
    std::int64_t bytesPerSecond = 0;  // 0: as fast as the client reads
    // After the samples: keep the connection until the client closes it, close it, or reset it.
    End end = End::Hold;
    std::chrono::milliseconds endAfter{0};  // a pause between the last samples and a Close or Reset
  };

  explicit RtlTcpTestServer(std::vector<Plan> plans, std::uint16_t port = 0);
  ~RtlTcpTestServer();
  RtlTcpTestServer(const RtlTcpTestServer&) = delete;
  RtlTcpTestServer& operator=(const RtlTcpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t connections() const;
  // The commands received on connection k (from 0) so far.
  std::vector<Command> commands(std::size_t connection) const;
  bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool waitForCommands(std::size_t connection, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once connection k has been closed by the client (its end of stream was seen).
  bool waitForClientClose(std::size_t connection, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once the server has finished with connection k and closed its end.
  bool waitForServed(std::size_t connection, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until every sample of connection k has been written.
  bool waitForSamplesSent(std::size_t connection, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

 private:
  struct Record {
    std::vector<Command> commands;
    std::vector<std::uint8_t> pending;  // an incomplete command
    bool clientClosed = false;
    bool samplesSent = false;
    bool served = false;
  };

  void run();
  void serve(int fd, const Plan& plan, std::size_t index);
  // Reads what the client sent; false once it closed or failed.
  bool takeCommands(int fd, std::size_t index);
  // Waits for the socket to be writable (or readable, for commands); false when stopping or closed.
  bool waitWritable(int fd, std::size_t index);
  bool sendAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t index);
  bool pause(std::chrono::steady_clock::time_point until, int fd, std::size_t index);
  template <typename Predicate>
  bool waitFor(std::chrono::milliseconds timeout, Predicate predicate) const;

  std::vector<Plan> plans_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Record> records_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace planemux::testing
