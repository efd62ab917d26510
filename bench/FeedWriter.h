#pragma once

// The sending end of a feed for the benchmarks, on 127.0.0.1: a thread of its own writes
// records (Beast frames, AVR or BaseStation lines) to one connection, either paced, one write
// per record as a receiver sends each frame as it hears it, or in bulk, as fast as the reader
// takes them. Its thread's CPU time is readable, so that a benchmark can leave it out of the
// process's; how much it wrote is still unread by the peer tells when a bulk run is done.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RtlTcpStreamServer.h"

#include <linux/sockios.h>

namespace planemux::bench {

// A port that was free a moment ago, for a listener that cannot take port 0.
inline std::uint16_t freePort() {
  std::uint16_t port = 0;
  ::close(listenLocal(port));
  return port;
}

inline int acceptOne(int listenFd) {
  pollfd listening{listenFd, POLLIN, 0};
  if (::poll(&listening, 1, 5000) <= 0) throw std::runtime_error("bench feed: nobody connected");
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Connects to a listener that may still be starting, for up to 5 s.
inline int connectLocal(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("bench feed: cannot connect");
}

class FeedWriter {
 public:
  // Takes `fd`. `recordsPerSecond` > 0: one write per record at that rate until destroyed;
  // 0: all the records back to back, `bulkRounds` times, one write per round.
  FeedWriter(int fd, const std::vector<std::string>& records, double recordsPerSecond, std::size_t bulkRounds)
      : fd_(fd), records_(records), perSecond_(recordsPerSecond), rounds_(bulkRounds) {
    for (const auto& record : records_) round_ += record;
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "feed writer");  // told apart from the input's threads
      perSecond_ > 0 ? runPaced() : runBulk();
    });
  }
  ~FeedWriter() {
    stop_.store(true);
    thread_.join();
    ::close(fd_);
  }
  FeedWriter(const FeedWriter&) = delete;
  FeedWriter& operator=(const FeedWriter&) = delete;

  std::uint64_t sentRecords() const { return sent_.load(); }
  bool written() const { return written_.load(); }
  // Bytes written that the reader has not taken yet: still on the way, or waiting in the
  // receiving socket (its rx_queue in /proc/net/tcp, found by the two ports).
  std::size_t unread() const {
    int queued = 0;
    ::ioctl(fd_, SIOCOUTQ, &queued);
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    length = sizeof remote;
    ::getpeername(fd_, reinterpret_cast<sockaddr*>(&remote), &length);
    const std::string ends =
        fmt::format("0100007F:{:04X} 0100007F:{:04X} ", ntohs(remote.sin_port), ntohs(local.sin_port));
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
      const auto at = line.find(ends);
      if (at == std::string::npos) continue;
      // "<ends><state> <tx_queue>:<rx_queue>"
      const auto colon = line.find(':', at + ends.size());
      return static_cast<std::size_t>(queued) + std::stoul(line.substr(colon + 1, 8), nullptr, 16);
    }
    return static_cast<std::size_t>(queued);
  }
  double cpuSeconds() const { return threadCpuSeconds(thread_); }

 private:
  bool sendAll(const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t count = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (count <= 0 || stop_.load(std::memory_order_relaxed)) return false;
      done += static_cast<std::size_t>(count);
    }
    return true;
  }

  void runPaced() {
    const auto interval = static_cast<long>(1e9 / perSecond_);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (std::size_t k = 0; !stop_.load(std::memory_order_relaxed); k = (k + 1) % records_.size()) {
      if (!sendAll(records_[k])) return;
      sent_.fetch_add(1, std::memory_order_relaxed);
      due.tv_nsec += interval;
      due.tv_sec += due.tv_nsec / 1'000'000'000;
      due.tv_nsec %= 1'000'000'000;
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
  }

  void runBulk() {
    for (std::size_t k = 0; k < rounds_; ++k) {
      if (!sendAll(round_)) return;
      sent_.fetch_add(records_.size(), std::memory_order_relaxed);
    }
    written_.store(true);
  }

  int fd_;
  std::vector<std::string> records_;
  std::string round_;
  double perSecond_;
  std::size_t rounds_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> written_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

}  // namespace planemux::bench
