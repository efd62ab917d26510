#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/IAirplaneController.h"
#include "support/StopSignal.h"

namespace planemux {

class UdpSocket;

// Serves one GDL 90 destination (host text and UDP port) from a socket bound to the same local
// port: every cycle of at least CYCLE_MS a heartbeat, and, at least BURST_INTERVAL_MS apart, a
// burst of traffic reports for the positioned aircraft heard within RECENT_MS. Time comes from
// the aircraft table's clock; the cycle's pause watches the shared stop signal, so a raised
// signal ends the sender within moments. An error (port taken, destination not resolving, a
// failed send) ends it; nothing restarts it.
//
// Threads: the body runs on its own thread from start() on and owns the socket; join() may be
// called from any one other thread. The stop signal is shared by every sender of one output.
class GDL90ClientThread {
 public:
  static constexpr std::int64_t CYCLE_MS = 1000;
  static constexpr std::int64_t BURST_INTERVAL_MS = 3001;
  static constexpr std::int64_t RECENT_MS = 5000;
  // How often a pause looks at the clock: the clock may be moved by hand.
  static constexpr std::chrono::milliseconds CLOCK_POLL{50};

  // `host` absent or empty: the loopback address. `type` names the output in the stop line.
  GDL90ClientThread(IAirplaneController& controller, std::optional<std::string> host, std::int64_t port,
                    StopSignal& stop, std::string type);
  ~GDL90ClientThread();  // join()
  GDL90ClientThread(const GDL90ClientThread&) = delete;
  GDL90ClientThread& operator=(const GDL90ClientThread&) = delete;

  void start();
  // Waits without a time limit until the body has ended; nothing when it never started.
  void join();

 private:
  void run();
  void serve(UdpSocket& socket);
  void sendBurst(UdpSocket& socket, std::uint16_t port, std::int64_t now);
  void send(UdpSocket& socket, std::uint16_t port, const std::vector<std::uint8_t>& message);
  // Pauses until the clock reaches `deadline` (or goes back before `start`); true when the
  // stop signal was raised.
  bool pauseUntil(std::int64_t start, std::int64_t deadline);

  IAirplaneController& controller_;
  const std::optional<std::string> host_;
  const std::int64_t port_;
  StopSignal& stop_;
  const std::string type_;
  std::thread thread_;
};

}  // namespace planemux
