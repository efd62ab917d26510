/*
 * Shows the nearest airborne aircraft on a clock by posting one small JSON frame per pass.
 * configure runs before the worker thread exists and turns the settings into the URL, headers,
 * coordinates and connection trust. The base class then calls runPass once per interval, which
 * gets a line from nearestFrameText, wraps it with frameBody and posts it. The worker reads the
 * configured fields without a lock, so they must not change while it runs.
 */
#include "outputs/LametricOutput.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <tuple>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "domain/Distances.h"
#include "interfaces/IAirplaneController.h"
#include "platform/Files.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

constexpr double NO_DISTANCE = 999999999.0;
constexpr std::size_t MIN_CALLSIGN_LENGTH = 4;

// A finite decimal number, surrounding blanks allowed; none when the text is anything else.
std::optional<double> parseCoordinate(std::string_view text) {
  const std::optional<double> value = parseDecimalNumber(text);
  // A NaN coordinate would make the distances useless: NaN compares false with everything, so no
  // aircraft could become the nearest.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Characters, not bytes: a callsign from a feed may hold any UTF-8 text.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "ÄB1" has four bytes but
  // three characters, so it is too short for MIN_CALLSIGN_LENGTH.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

bool isWidgetId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

LametricOutput::LametricOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("lametric", "[STOP] Thread for lametric has been finished", INTERVAL, controller, http, timing) {}

// The worker calls runPass and reads this class's fields, so it has to be joined before they are
// destroyed; the base destructor would come too late.
LametricOutput::~LametricOutput() { endWorker(); }

bool LametricOutput::configure() {
  const std::string protocol = params.nonEmptyOr(PROTOCOL);
  const std::string hostName = host.value_or("");
  if (hostName.empty()) {
    Console::line("host value is not set to LaMetric IP");
    return false;
  }
  const std::string widget = params.textOr(WIDGET_ID);
  if (!isWidgetId(widget)) {
    Console::line("widget_id value is not correct");
    return false;
  }
  const bool https = protocol == "https";
  url_ = fmt::format("{}://{}:{}/api/v1/dev/widget/update/com.lametric.{}", https ? "https" : "http", hostName,
                     https ? 4343 : 8080, widget);
  accessToken_ = params.text(ACCESS_TOKEN).value_or("");
  if (accessToken_.empty()) {
    Console::line("access_token value is not set");
    return false;
  }
  for (auto [setting, message, field] : {std::tuple{LATITUDE, "Latitude value is not correct", &latitude_},
                                         std::tuple{LONGITUDE, "Longitude value is not correct", &longitude_}}) {
    // An absent coordinate is accepted and merely keeps nearestFrameText from yielding a line; one
    // that is present but does not parse makes Start fail.
    if (const auto text = params.text(setting)) {
      *field = parseCoordinate(*text);
      if (!*field) {
        Console::line(message);
        return false;
      }
    }
  }
  if (https && !readTrust()) return false;
  // A bad interval does not fail the configuration, and without an entry the 45 seconds given to
  // the base constructor stay.
  readInterval();
  headers_ = {{"Accept", "application/json"}, {"X-Access-Token", accessToken_}, {"Cache-Control", "no-cache"}};
  return true;
}

bool LametricOutput::readTrust() {
  std::string pem;
  if (const auto file = params.nonEmpty(CERTIFICATE)) {
    try {
      pem = readWholeFile(*file);
    } catch (const std::exception& error) {
      reportError(error);
    }
    // A file that cannot be read leaves pem empty, so it is refused here with the same message as
    // a file without a certificate.
    if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      Console::line("certificate value is not correct");
      return false;
    }
  }
  const std::string pin = params.text(PUBLIC_KEY_PIN).value_or("");
  if (!pin.empty() && !pin.starts_with("sha256//")) {
    Console::line("public_key_pin value is not correct");
    return false;
  }
  setConnectionTrust(std::move(pem), pin);
  return true;
}

const char* LametricOutput::trendSign(std::int32_t verticalSpeed) {
  if (verticalSpeed >= 301) return "\u25B2";
  if (verticalSpeed < -300) return "\u25BC";
  return "@";
}

std::string LametricOutput::frameBody(const std::string& text) {
  return "{\n"
         "    \"frames\": [\n"
         "        {\n"
         "            \"text\": " +
         writeJson(Json(text)) +
         ",\n"
         "            \"icon\": \"i11594\",\n"
         "            \"index\": 0\n"
         "        }\n"
         "    ]\n"
         "}";
}

std::optional<std::string> LametricOutput::nearestFrameText(std::int64_t now) const {
  if (!latitude_ || !longitude_) return std::nullopt;
  const auto list = controller_.getAirplanesByType(SELECT_POSITIONED, "", 0);
  const Airplane* best = nullptr;
  const AircraftItem* bestItem = nullptr;
  std::string bestFlight;
  double bestDistance = NO_DISTANCE;
  for (const auto& airplane : *list) {
    if (now - airplane->lastUpdateTime() >= RECENT_AIRCRAFT_MS) continue;
    const AircraftItem* item = controller_.getAircraftItem(airplane->icao24());
    std::string flight = airplane->flight();
    if (!item || characterCount(flight) < MIN_CALLSIGN_LENGTH || airplane->altitude() < 1) continue;
    const Airplane::Position position = airplane->position();
    const double distance = distFrom(*latitude_, *longitude_, position.latitude, position.longitude);
    // Strictly nearer, so of two aircraft at equal distance the first in the list stays. The raw
    // pointer remains valid because list holds the aircraft until the return.
    if (distance < bestDistance) {
      best = airplane.get();
      bestItem = item;
      bestFlight = std::move(flight);
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  // Sign and altitude stand together: a climb of 640 ft/min at altitude 12000 gives "ABC12 D-ABCD
  // A320 ▲12000".
  return fmt::format("{} {} {} {}{}", bestFlight, bestItem->registration, bestItem->typeCode,
                     trendSign(best->verticalSpeed()), best->altitude());
}

void LametricOutput::runPass(std::int64_t now) {
  // Without a candidate nothing is sent, yet the pass counts, so the next search comes only after
  // another interval.
  if (const auto text = nearestFrameText(now)) post(url_, frameBody(*text), headers_);
}

}  // namespace planemux
