#pragma once

// The least a reader of a real-time rtl_tcp stream can do with the 10 ms poll: connect, then
// ask the kernel how much is readable (FIONREAD), read it into one buffer when something is
// there, else sleep 10 ms. It keeps nothing of what it read. The reference for what
// RtlTcpInput's reader costs beyond the poll itself. Given a decoder, it also hands each read to
// it on the same thread: the least that reading and demodulating the stream can cost.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "interfaces/IBinaryProcessor.h"

namespace planemux::bench {

class BarePollLoop {
 public:
  BarePollLoop(std::uint16_t port, std::size_t bufferSize, IBinaryProcessor* decoder = nullptr)
      : buffer_(bufferSize), decoder_(decoder) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int size = static_cast<int>(bufferSize);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
      ::close(fd_);
      throw std::runtime_error("bare loop: cannot connect");
    }
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "bare loop");  // told apart from the input's threads
      run();
    });
  }
  ~BarePollLoop() {
    stop_.store(true);
    thread_.join();
    ::close(fd_);
  }
  BarePollLoop(const BarePollLoop&) = delete;
  BarePollLoop& operator=(const BarePollLoop&) = delete;

  std::uint64_t readBytes() const { return read_.load(); }
  double cpuSeconds() const {
    clockid_t clock;
    pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock);
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

 private:
  void run() {
    const timespec pause{0, 10'000'000};
    while (!stop_.load(std::memory_order_relaxed)) {
      int readable = 0;
      if (::ioctl(fd_, FIONREAD, &readable) == 0 && readable > 0) {
        const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
        if (count > 0) {
          read_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
          if (decoder_) decoder_->Process(buffer_.data(), 0, static_cast<std::int32_t>(count), "", std::nullopt);
        }
      } else {
        nanosleep(&pause, nullptr);
      }
    }
  }

  std::vector<std::uint8_t> buffer_;
  IBinaryProcessor* decoder_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> read_{0};
  std::thread thread_;
};

}  // namespace planemux::bench
