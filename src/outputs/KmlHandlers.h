#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "domain/Airplane.h"
#include "interfaces/IAirplaneController.h"
#include "platform/HttpServer.h"

namespace planemux {

// Shared by the handlers that write links: the base URL ("http://host:port") given at start, or
// learned from the local address and port of the first request when none was given, and then
// kept whatever address later requests arrive on. Used on the server's dispatcher thread only.
class KmlBaseUrl {
 public:
  explicit KmlBaseUrl(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}
  const std::string& fix(const HttpServerRequest& request);

 private:
  std::string baseUrl_;
};

// "/kml": the network link that makes the map reload "/realtime" every `interval` seconds.
class KmlHandler {
 public:
  KmlHandler(std::string baseUrl, std::int32_t interval);
  HttpServerResponse handle(const HttpServerRequest& request);

 private:
  KmlBaseUrl baseUrl_;
  const std::int32_t interval_;
};

// The values of one aircraft that a placemark shows, read in one go.
using KmlAircraft = Airplane::Snapshot;

// "/realtime": one placemark per recent positioned aircraft and one style per icon and heading.
// Texts from the feeds and the reference table are escaped for where they stand (XML text, HTML
// in the balloon's CDATA, URL parts); letters, digits and blanks come out as they are.
class RealtimeHandler {
 public:
  static constexpr const char* FLIGHT_TRACKING_HOST = "flightaware.com";
  static constexpr const char* WEB_SEARCH_HOST = "www.google.com";

  RealtimeHandler(IAirplaneController& controller, std::string baseUrl, std::string nameTemplate);
  HttpServerResponse handle(const HttpServerRequest& request);

  // The document for these aircraft at `nowMs`, with the links starting at `baseUrl`.
  std::string document(const AirplaneList& airplanes, std::int64_t nowMs, const std::string& baseUrl) const;

  static std::string format_altitude(std::int32_t altitude);
  // The whole "<name>" element.
  std::string format_name(const KmlAircraft& aircraft, std::string_view registration, std::string_view typeCode,
                          std::string_view operatorCode, std::string_view altitudeText) const;
  // The balloon title, a CDATA section of HTML.
  static std::string format_title(std::int32_t icao24, std::string_view registration, std::string_view operatorCode,
                                  std::string_view flight);
  static bool isNumeric(std::string_view text);
  static bool isAlpha(std::string_view text);

 private:
  IAirplaneController& controller_;
  KmlBaseUrl baseUrl_;
  const std::string template_;
};

// "/img": the icon images; any other name ending in ".png" gets the default icon.
class ImageHandler {
 public:
  HttpServerResponse handle(const HttpServerRequest& request) const;
};

}  // namespace planemux
