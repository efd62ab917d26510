#pragma once

// An rtl_tcp server on 127.0.0.1 for the benchmarks: serves one connection at a time with the
// 12-byte header, then a recording again and again, either as fast as the client reads or paced
// at a byte rate in pieces of a fixed size. The tuning commands are read and ignored. Its one
// thread's CPU time is readable, so that a benchmark can leave the server out of the process's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace planemux::bench {

inline std::vector<std::uint8_t> readRecording() {
  std::ifstream file(PLANEMUX_TESTDATA_DIR "/modes1.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The recording repeated to at least `bytes`, whole recordings only.
inline std::vector<std::uint8_t> repeatedRecording(std::size_t bytes) {
  const auto recording = readRecording();
  std::vector<std::uint8_t> stream;
  while (!recording.empty() && stream.size() < bytes) stream.insert(stream.end(), recording.begin(), recording.end());
  return stream;
}

inline double seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time of one thread of this process.
inline double threadCpuSeconds(const std::thread& thread) {
  clockid_t clock;
  pthread_getcpuclockid(const_cast<std::thread&>(thread).native_handle(), &clock);
  return seconds(clock);
}

// A listening socket on 127.0.0.1 and an ephemeral port.
inline int listenLocal(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) < 0 || ::listen(fd, 1) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    ::close(fd);
    throw std::runtime_error("bench: cannot listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

class RtlTcpStreamServer {
 public:
  // `bytesPerSecond` 0: as fast as the client reads, in writes of `piece` bytes.
  RtlTcpStreamServer(std::vector<std::uint8_t> samples, std::int64_t bytesPerSecond, std::size_t piece)
      : samples_(std::move(samples)), bytesPerSecond_(bytesPerSecond), piece_(piece) {
    listenFd_ = listenLocal(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~RtlTcpStreamServer() {
    stop_.store(true);
    const int fd = connectionFd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
  }
  RtlTcpStreamServer(const RtlTcpStreamServer&) = delete;
  RtlTcpStreamServer& operator=(const RtlTcpStreamServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::uint64_t sentBytes() const { return sent_.load(); }
  double cpuSeconds() const { return threadCpuSeconds(thread_); }

 private:
  void run() {
    while (!stop_.load()) {
      pollfd listening{listenFd_, POLLIN, 0};
      if (::poll(&listening, 1, 100) <= 0) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connectionFd_.store(fd);
      if (!stop_.load()) serve(fd);
      connectionFd_.store(-1);
      ::close(fd);
    }
  }

  bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
      sent_.fetch_add(static_cast<std::uint64_t>(written), std::memory_order_relaxed);
    }
    return true;
  }

  void serve(int fd) {
    static constexpr std::uint8_t kHeader[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
    if (!sendAll(fd, kHeader, sizeof kHeader)) return;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    std::uint8_t ignored[64];
    for (std::size_t offset = 0; !stop_.load();) {
      while (::recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) > 0) {
      }
      const std::size_t size = std::min(piece_, samples_.size() - offset);
      if (!sendAll(fd, samples_.data() + offset, size)) return;
      offset = (offset + size) % samples_.size();
      if (bytesPerSecond_ > 0) {
        due.tv_nsec += static_cast<long>(static_cast<std::int64_t>(size) * 1'000'000'000 / bytesPerSecond_);
        due.tv_sec += due.tv_nsec / 1'000'000'000;
        due.tv_nsec %= 1'000'000'000;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
      }
    }
  }

  std::vector<std::uint8_t> samples_;
  std::int64_t bytesPerSecond_;
  std::size_t piece_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> connectionFd_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

}  // namespace planemux::bench
