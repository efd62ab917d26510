#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "helpers/Inflate.h"
#include "platform/NetworkError.h"
#include "platform/TcpConnection.h"

namespace planemux::testing {

// The app's side of a mobile-app connection: sends raw requests and reads answers the way the app
// does (a gzip member up to its trailer, a plain array up to its closing bracket).
class BonjourApp {
 public:
  // Connects, retrying while the service's accept thread is still opening its socket.
  static std::unique_ptr<BonjourApp> connect(const std::string& host, std::uint16_t port,
                                             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto app = std::make_unique<BonjourApp>();
      try {
        app->connection_.connect(host, port);
        return app;
      } catch (const NetworkError&) {
        if (std::chrono::steady_clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  void send(std::initializer_list<int> bytes) {
    std::string data;
    for (int byte : bytes) data.push_back(static_cast<char>(byte));
    send(data);
  }
  void send(const std::string& data) { connection_.writeAll(data); }

  // One gzip member, inflated; `memberSize` gets its length on the wire.
  std::optional<std::string> gzipAnswer(std::size_t* memberSize = nullptr,
                                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    GzipReader reader;
    std::size_t size = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reader.complete()) {
      if (pending_.empty() && !fill(deadline)) return std::nullopt;
      std::size_t used = reader.feed(pending_);
      if (reader.failed()) return std::nullopt;
      size += used;
      pending_.erase(0, used);
    }
    if (memberSize) *memberSize = size;
    return reader.text();
  }

  // One plain JSON array, up to its closing bracket.
  std::optional<std::string> plainAnswer(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t scanned = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (;;) {
      for (; scanned < pending_.size(); ++scanned) {
        char c = pending_[scanned];
        if (inString) {
          if (escaped)
            escaped = false;
          else if (c == '\\')
            escaped = true;
          else if (c == '"')
            inString = false;
        } else if (c == '"') {
          inString = true;
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
          std::string answer = pending_.substr(0, scanned + 1);
          pending_.erase(0, scanned + 1);
          return answer;
        }
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // True when nothing at all arrives within the time.
  bool silentFor(std::chrono::milliseconds time) { return pending_.empty() && !connection_.waitReadable(time); }

  // True when the service closes the connection within the time without sending anything more.
  bool closedByService(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    if (!pending_.empty() || !connection_.waitReadable(limit)) return false;
    char byte;
    try {
      return connection_.read(&byte, 1) == 0;
    } catch (const NetworkError&) {
      return true;  // a reset is a close too
    }
  }

  TcpConnection& connection() { return connection_; }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !connection_.waitReadable(left)) return false;
    char buffer[65536];
    std::size_t count = connection_.read(buffer, sizeof buffer);
    if (count == 0) return false;
    pending_.append(buffer, count);
    return true;
  }

  TcpConnection connection_;
  std::string pending_;
};

}  // namespace planemux::testing
