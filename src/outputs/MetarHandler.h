#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/HttpServer.h"

namespace planemux {

class FtpClient;

// Answers "/metar?icao=XXXX" with the station's current METAR report, fetched over anonymous
// FTP from the METAR server on every request; nothing is cached. Runs on the smart-watch
// server's dispatcher thread; `cancel`, raised by the server's owner, ends a fetch in progress.
class MetarHandler {
 public:
  static constexpr const char* STATIONS_DIRECTORY = "/data/observations/metar/stations/";
  static constexpr std::uint16_t FTP_PORT = 21;

  MetarHandler(FtpClient& ftp, std::string server, std::uint16_t port = FTP_PORT,
               const std::atomic<bool>* cancel = nullptr);

  HttpServerResponse handle(const HttpServerRequest& request) const;

 private:
  std::string body(const std::string& code, int& status) const;

  FtpClient& ftp_;
  std::string server_;
  std::uint16_t port_;
  const std::atomic<bool>* cancel_;
};

}  // namespace planemux
