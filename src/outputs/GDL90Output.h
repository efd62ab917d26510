#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "interfaces/IOutput.h"
#include "support/StopSignal.h"

namespace planemux {

class ForeFlightThread;
class GDL90ClientThread;

// The GDL 90 output ("gdl90"): sends the traffic around the receiver to electronic flight bags
// over UDP. Either one sender serves the configured "host" and "port", or, with "ffport", a
// discovery listener serves the flight bag that announced itself last: an announcer with a new
// address or port replaces the running sender, a repeated announcement changes nothing.
//
// Threads: Start and Stop run on the start-up / shutdown thread; the discovery listener replaces
// the senders on its own thread. `senders_` is guarded by `sendersMutex_`, which is never held
// while a sender is waited for. Raising `stopSenders_` stops every running sender.
class GDL90Output final : public IOutput {
 public:
  // A UDP port where a flight bag app announces itself, instead of one destination.
  static constexpr Setting FFPORT{"ffport"};
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, FFPORT};

  explicit GDL90Output(IAirplaneController& controller);
  ~GDL90Output() override;  // Stop(), when it was not called

  bool Start() override;
  bool Stop() override;
  IAirplaneController& getAirportController() override { return controller_; }

 private:
  std::unique_ptr<ForeFlightThread> createForeFlightThread(const std::string& ffport);
  std::unique_ptr<GDL90ClientThread> createClientThread(const std::optional<std::string>& destination,
                                                        std::int64_t destinationPort);
  static std::string senderKey(const std::optional<std::string>& destination, std::int64_t destinationPort);
  void startSender(const std::optional<std::string>& destination, std::int64_t destinationPort);
  // On the listener's thread: serve the announcer unless it is served already.
  void serveAnnouncer(const std::string& address, std::int32_t announcedPort);
  // Raises the stop signal, waits for every sender and forgets them; the signal stays raised.
  void endSenders();

  IAirplaneController& controller_;
  std::unique_ptr<ForeFlightThread> discoveryThread_;  // Start and Stop only
  StopSignal stopSenders_;
  std::mutex sendersMutex_;
  std::map<std::string, std::unique_ptr<GDL90ClientThread>> senders_;  // guarded by sendersMutex_
};

}  // namespace planemux
