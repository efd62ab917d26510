#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "interfaces/IOutput.h"
#include "platform/HttpServer.h"

namespace planemux {

class Clock;
class FtpClient;

// "/a": the recent positioned aircraft as text lines, optionally the nearest ones to the watch.
// Runs on the smart-watch server's dispatcher thread.
class AppleHandler {
 public:
  AppleHandler(IAirplaneController& controller, const Clock& clock) : controller_(controller), clock_(clock) {}
  HttpServerResponse handle(const HttpServerRequest& request) const;

 private:
  IAirplaneController& controller_;
  const Clock& clock_;
};

// The smart-watch endpoint ("smartwatch"): an HTTP server with "/a" (AppleHandler) and "/metar"
// (MetarHandler), whose port the mobile-app service tells the app. Start and Stop run on the
// start-up / shutdown thread; the handlers on the server's one dispatcher thread. Stop ends a
// METAR fetch in progress at once, so that the dispatcher and the server stop promptly.
class SmartWatchOutput final : public IOutput {
 public:
  // By default the public FTP server of the national weather service, which keeps one file per
  // station.
  static constexpr Setting METAR_SERVER{"metar_server", "tgftp.nws.noaa.gov"};
  static constexpr std::array SETTINGS{PORT_SETTING, METAR_SERVER};

  SmartWatchOutput(IAirplaneController& controller, const Clock& clock, FtpClient& ftp);
  ~SmartWatchOutput() override;

  bool Start() override;
  bool Stop() override;
  IAirplaneController& getAirportController() override { return controller_; }

  // The FTP port of the METAR server; 21 unless a test serves the files elsewhere.
  void setMetarPort(std::uint16_t ftpPort) { metarPort_ = ftpPort; }

 private:
  IAirplaneController& controller_;
  const Clock& clock_;
  FtpClient& ftp_;
  std::uint16_t metarPort_;
  std::atomic<bool> cancelFetch_{false};  // raised by Stop, read by the METAR fetch
  std::unique_ptr<HttpServer> server_;
};

}  // namespace planemux
