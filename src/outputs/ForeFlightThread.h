#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/UdpSocket.h"

namespace planemux {

// The GDL 90 discovery listener: receives the announcements of electronic flight bags on one UDP
// port (the "ffport" text) and hands the announcer's address and announced port to its caller.
// An announcement is a JSON text holding `"port":` followed by the port number and, later, a
// "}"; one without them is ignored. One whose text between the two is not exactly a decimal
// integer ends the listener, like a port that cannot be bound or a failed receive.
//
// The port is bound when the listener is made; a failure to bind is reported by the body.
//
// Threads: the body runs on its own thread from start() on and owns the socket; the callback
// runs on that thread. requestStop() and join() may be called from any one other thread.
class ForeFlightThread {
 public:
  static constexpr std::chrono::milliseconds RECEIVE_TIMEOUT{5000};
  static constexpr std::size_t BUFFER_SIZE = 65536;

  using Announced = std::function<void(const std::string& address, std::int32_t port)>;

  // `type` names the output in the stop line.
  ForeFlightThread(std::string ffport, std::string type, Announced announced);
  ~ForeFlightThread();  // requestStop() and join()
  ForeFlightThread(const ForeFlightThread&) = delete;
  ForeFlightThread& operator=(const ForeFlightThread&) = delete;

  void start();
  // Ends the listener within moments, also while it waits for a datagram.
  void requestStop();
  // Waits without a time limit until the body has ended; nothing when it never started.
  void join();

  // The port an announcement names; none without the key or without a "}" after it. Throws
  // NumberFormatError when the text between the two is no decimal integer.
  static std::optional<std::int32_t> announcedPort(std::string_view announcement);

 private:
  void run();
  void listen();

  const std::string ffport_;
  const std::string type_;
  const Announced announced_;
  UdpSocket socket_;              // bound by the constructor, then the body's, apart from shutdown() by requestStop()
  std::exception_ptr bindError_;  // why the constructor could not bind, for the body to report
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace planemux
