#include "outputs/SmartWatchOutput.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "domain/AirplaneWithDistance.h"
#include "domain/Distances.h"
#include "outputs/MetarHandler.h"
#include "outputs/QueryMap.h"
#include "platform/NetworkError.h"
#include "support/Clock.h"
#include "support/ErrorReport.h"
#include "support/Format.h"
#include "support/Numbers.h"

namespace planemux {

namespace {

// "lat" and "lon" in their plain decimal form only, so no non-finite distance is computed.
double parseCoordinate(const std::string& text) {
  const std::optional<double> value = parsePlainDecimal(text);
  if (!value) throw NumberFormatError("For input string: \"" + text + "\"");
  return *value;
}

// The defaults carry meaning: a num of 0 makes the handler skip the ranking, and a range of 0 sets
// no distance limit.
struct WatchQuery {
  double latitude = 0.0;
  double longitude = 0.0;
  std::int32_t num = 0;
  std::int32_t range = 0;
};

// All four count only when "lat", "lon" and "num" are all given; a bad number throws.
WatchQuery readQuery(const HttpServerRequest& request) {
  WatchQuery query;
  const auto parameters = queryToMap(request.target);
  if (!parameters || !parameters->count("lat") || !parameters->count("lon") || !parameters->count("num")) return query;
  query.latitude = parseCoordinate(parameters->at("lat"));
  query.longitude = parseCoordinate(parameters->at("lon"));
  query.num = parseDecimalInt(parameters->at("num"));
  if (parameters->count("range")) query.range = parseDecimalInt(parameters->at("range"));
  return query;
}

std::string line(const AirplaneWithDistance& entry, const IAirplaneController& controller) {
  const Airplane::Snapshot airplane = entry.airplane->snapshot();
  const AircraftItem* item = controller.getAircraftItem(airplane.icao24);
  static const AircraftItem NONE{};
  const AircraftItem& reference = item ? *item : NONE;
  std::string text = formatHex6(airplane.icao24);
  text += '|' + formatFixed(airplane.latitude, 6);
  text += '|' + formatFixed(airplane.longitude, 6);
  text += '|' + std::to_string(airplane.altitude);
  text += '|' + airplane.flight;
  text += '|' + std::to_string(airplane.heading);
  text += '|' + std::to_string(airplane.speed);
  text += '|' + std::to_string(airplane.verticalSpeed);
  text += '|' + reference.typeCode;
  text += '|' + reference.registration;
  text += '|' + std::to_string(airplane.squawk);
  text += '|' + reference.operator_;
  if (entry.distance > 0) text += '|' + formatFixed(entry.distance, 2);
  return text + "\r\n";
}

}  // namespace

HttpServerResponse AppleHandler::handle(const HttpServerRequest& request) const {
  HttpServerResponse answer{200, {{"Content-Type", "text/plain"}}, ""};
  WatchQuery query;
  try {
    query = readQuery(request);
  } catch (const std::exception& error) {
    reportError(error);
    return answer;
  }
  try {
    const std::int64_t now = clock_.nowMs();
    const auto list = controller_.getAirplanesByType(SELECT_POSITIONED, "", 0);
    std::vector<AirplaneWithDistance> taken;
    for (const AirplanePtr& airplane : *list) {
      if (now - airplane->lastUpdateTime() < RECENT_AIRCRAFT_MS) taken.push_back({airplane, 0.0});
    }
    if (query.num > 0) {
      for (auto& entry : taken) {
        const Airplane::Position position = entry.airplane->position();
        entry.distance = distFrom(query.latitude, query.longitude, position.latitude, position.longitude);
      }
      std::stable_sort(taken.begin(), taken.end());
      std::size_t count = 0;
      while (count < taken.size() && count < static_cast<std::size_t>(query.num) &&
             !(query.range > 0 && taken[count].distance > query.range)) {
        ++count;
      }
      taken.resize(count);
    }
    for (const auto& entry : taken) answer.body += line(entry, controller_);
  } catch (const std::exception& error) {
    reportError(error);
  }
  return answer;
}

SmartWatchOutput::SmartWatchOutput(IAirplaneController& controller, const Clock& clock, FtpClient& ftp)
    : controller_(controller), clock_(clock), ftp_(ftp), metarPort_(MetarHandler::FTP_PORT) {
  type = "smartwatch";
}

SmartWatchOutput::~SmartWatchOutput() { Stop(); }

bool SmartWatchOutput::Start() {
  if (!port) return false;
  controller_.setSmartWatchPort(static_cast<std::int32_t>(*port));
  if (*port < 0 || *port > 65535) return false;
  auto server = std::make_unique<HttpServer>();
  auto apple = std::make_shared<AppleHandler>(controller_, clock_);
  auto metar = std::make_shared<MetarHandler>(ftp_, params.nonEmptyOr(METAR_SERVER), metarPort_, &cancelFetch_);
  server->addContext("/a", [apple](const HttpServerRequest& request) { return apple->handle(request); });
  server->addContext("/metar", [metar](const HttpServerRequest& request) { return metar->handle(request); });
  cancelFetch_.store(false, std::memory_order_release);
  try {
    server->start(static_cast<std::uint16_t>(*port));
  } catch (const NetworkError&) {
    return false;
  }
  server_ = std::move(server);
  return true;
}

bool SmartWatchOutput::Stop() {
  if (server_) {
    cancelFetch_.store(true, std::memory_order_release);
    server_->stop();
    server_.reset();
  }
  return true;
}

}  // namespace planemux
