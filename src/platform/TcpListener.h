#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/TcpConnection.h"

namespace planemux {

// A listening TCP socket. One thread owns it and calls accept and close; nothing here is meant to
// be called from two threads at once. accept waits at most its time-out, so an accept loop sees
// its stop flag at least once per time-out.
//
// Errors: NetworkError with the platform's description ("Address already in use").
class TcpListener {
 public:
  // Binds to `host` (a name or a numeric address; empty: every local address, IPv6 and IPv4) and
  // `port` (0: a free port chosen by the system) and listens with the given backlog.
  TcpListener(const std::string& host, std::optional<std::int64_t> port, int backlog);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Waits up to `timeout` for the next connection; none when the time ran out.
  std::unique_ptr<TcpConnection> accept(std::chrono::milliseconds timeout);
  // The port the socket is bound to (the chosen one when 0 was asked for).
  std::uint16_t port() const;
  bool isOpen() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
};

// Keeps an accept loop alive through failures that pass by themselves: the process or the system
// is short of descriptors, socket buffers or memory (accept's EMFILE, ENFILE, ENOBUFS, ENOMEM), or
// a connection's thread cannot be created for the moment. The loop pauses for PAUSE and accepts
// again. The first failure of an episode prints "<service> cannot accept connections: <reason>
// (retrying)"; the next connection taken ends the episode. Used by the accept thread alone.
class AcceptPause {
 public:
  static constexpr std::chrono::milliseconds PAUSE{100};

  explicit AcceptPause(std::string service) : service_(std::move(service)) {}

  // True when the error is one that passes; prints the episode's line for its first failure.
  bool absorb(const std::exception& error);
  void accepted() { inEpisode_ = false; }

 private:
  std::string service_;
  bool inEpisode_ = false;
};

}  // namespace planemux
