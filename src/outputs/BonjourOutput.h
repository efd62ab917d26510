#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "interfaces/IOutput.h"
#include "support/StopSignal.h"

namespace planemux {

class BonjourClientThread;
class DnsSdResponder;
class TcpConnection;

// The mobile-app service ("bonjour"): advertises "_adsb._tcp.local." with DNS-SD on each chosen
// local IPv4 address (one responder per address), listens on "port" on every local address and
// serves each app connection on a BonjourClientThread of its own.
//
// Threads: Start and Stop run on the start-up / shutdown thread; the accept thread appends to
// `clients_`, connection threads end by themselves, and hasClient may be called from any thread.
class BonjourOutput final : public IOutput {
 public:
  static constexpr const char* SERVICE_TYPE = "_adsb._tcp.local.";
  static constexpr const char* SERVICE_TXT = "planemux";
  static constexpr int BACKLOG = 50;
  static constexpr std::chrono::milliseconds ACCEPT_TIMEOUT{1000};
  // Seconds the list answers are cached; 0 (no cache) without it.
  static constexpr Setting CACHE_INTERVAL{"cacheInterval", "0"};
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, CACHE_INTERVAL};

  explicit BonjourOutput(IAirplaneController& controller);
  ~BonjourOutput() override;  // Stop(), when it was not called

  bool Start() override;
  bool Stop() override;
  IAirplaneController& getAirportController() override { return controller_; }
  bool hasClient() override;

 private:
  void registerServices();
  void acceptLoop();
  // Starts the connection's thread and lists it; throws when the thread cannot be created.
  void startClient(std::unique_ptr<TcpConnection> connection);
  // Joins the connection threads that have ended and drops them from `clients_`.
  void pruneEndedClients();

  IAirplaneController& controller_;
  std::int32_t cacheInterval_ = 0;                           // set by Start before any thread exists
  std::vector<std::unique_ptr<DnsSdResponder>> responders_;  // Start and Stop only
  std::thread acceptThread_;
  std::atomic<bool> stopped_{false};
  StopSignal stopWake_;  // ends the accept thread's pause after a failed accept
  std::mutex clientsMutex_;
  std::vector<std::unique_ptr<BonjourClientThread>> clients_;  // guarded by clientsMutex_
};

}  // namespace planemux
