#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/IOutput.h"

namespace planemux {

class HttpServer;
class ImageHandler;
class KmlHandler;
class RealtimeHandler;

// The KML service ("kml"): an HTTP server on "port" with "/kml" (a network link the map reloads
// every "interval" seconds), "/realtime" (the recent positioned aircraft as placemarks) and
// "/img" (their icons). The handlers run on the server's one dispatcher thread.
//
// Threads: Start and Stop on the start-up / shutdown thread; the handlers on the dispatcher.
class KmlOutput final : public IOutput {
 public:
  // Whole seconds between the reloads of the network link.
  static constexpr Setting INTERVAL{"interval", "5"};
  // The placemark name, with placeholders.
  static constexpr Setting TEMPLATE{"template"};
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, INTERVAL, TEMPLATE};

  explicit KmlOutput(IAirplaneController& controller);
  ~KmlOutput() override;

  bool Start() override;
  bool Stop() override;
  IAirplaneController& getAirportController() override { return controller_; }
  bool hasClient() override { return true; }

  // The port the server listens on (after a successful Start): "port", or the one taken for 0.
  std::uint16_t listeningPort() const;

 private:
  bool startServer(const std::string& baseUrl);

  IAirplaneController& controller_;
  std::string template_;
  std::int32_t interval_;  // the fallback until Start reads the entry
  std::unique_ptr<KmlHandler> kmlHandler_;
  std::unique_ptr<RealtimeHandler> realtimeHandler_;
  std::unique_ptr<ImageHandler> imageHandler_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace planemux
