/*
 * Answers map viewers over HTTP in two stages. The first document holds only a network link that
 * makes the viewer fetch the second one again at a fixed interval; the second is built anew for
 * each request from the positioned aircraft in the table. Its styles point to icons below "/img/",
 * which the image handler takes from the built-in resources. Links are made absolute with a base
 * URL that is either configured or derived from the first request.
 */
#include "outputs/KmlHandlers.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <iterator>
#include <unordered_set>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "outputs/KmlIcons.h"
#include "support/Clock.h"
#include "support/ErrorReport.h"
#include "support/Format.h"
#include "support/Json.h"
#include "support/MarkupText.h"
#include "support/Numbers.h"
#include "support/Resources.h"

namespace planemux {
namespace {

constexpr std::string_view XML_DECLARATION = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view KML_20_NAMESPACE = "http://earth.google.com/kml/2.0";
constexpr std::string_view KML_21_NAMESPACE = "http://earth.google.com/kml/2.1";
constexpr std::string_view KML_CONTENT_TYPE = "application/vnd.google-earth.kml+xml";
constexpr std::int32_t FLIGHT_LEVEL_FROM_FT = 18000;
constexpr double METRES_PER_FOOT = 0.3048;
// About the size of one placemark, so the list grows without copying.
constexpr std::size_t PLACEMARK_BYTES = 640;

// The file name goes between quotes as it is, so callers pass fixed names without quotes.
HttpServerResponse kmlAnswer(std::string body, std::string_view fileName) {
  return HttpServerResponse{200,
                            {{"Content-Type", std::string(KML_CONTENT_TYPE)},
                             {"Content-Disposition", fmt::format("attachment; filename=\"{}\";", fileName)},
                             {"Content-Transfer-Encoding", "binary"}},
                            std::move(body)};
}

// The search goes on behind the inserted value, so a value that contains its own placeholder does
// not loop. The placeholder must not be empty: an empty one is found at every position and the
// loop would not end.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

// The callsign the name shows.
std::string nameCallsign(std::string_view operatorCode, std::string_view flight) {
  // Operator "BAW" with flight "123" shows "BAW123"; a flight "BAW123" is not numeric and is shown
  // unchanged by the next step.
  if (operatorCode.size() == 3 && RealtimeHandler::isNumeric(flight))
    return std::string(operatorCode) + std::string(flight);
  if (!flight.empty()) return std::string(flight);
  // Without a flight the operator text stands in, cut to 8 characters when it has 9 or more.
  if (operatorCode.size() >= 9) return std::string(operatorCode.substr(0, 8));
  return std::string(operatorCode);
}

// The callsign the search link looks for: BAW12F of operator BAW is searched as BAW12.
std::string searchCallsign(std::string_view operatorCode, std::string_view flight) {
  if (flight.empty() || operatorCode.size() != 3) return std::string(flight);
  if (RealtimeHandler::isNumeric(flight)) return std::string(operatorCode) + std::string(flight);
  // For "BAW12F" the last character "F" is a letter and substr(3, 2) gives "12", so the letter is
  // dropped. Five characters are the least that leave a digit between the three-character prefix
  // and the final letter, as in "BAW1F". The prefix itself is not compared with the operator code.
  if (flight.size() >= 5 && RealtimeHandler::isAlpha(flight.substr(flight.size() - 1)) &&
      RealtimeHandler::isNumeric(flight.substr(3, flight.size() - 4))) {
    return std::string(flight.substr(0, flight.size() - 1));
  }
  return std::string(flight);
}

// The heading is part of the style because the viewer turns the icon by it. The viewer fills
// $[title] from the placemark's "title" data and $[description] from its description; the CDATA
// section keeps the balloon's HTML from being read as KML elements.
void appendStyle(std::string& out, const std::string& styleId, std::int32_t heading, const std::string& baseUrl,
                 std::string_view icon) {
  out += "<Style id=\"airplane";
  out += styleId;
  out += "\"><IconStyle><scale>1.2</scale><heading>";
  out += std::to_string(heading);
  out += "</heading><Icon><href>";
  out += escapeMarkup(baseUrl);
  out += "/img/";
  out += icon;
  out +=
      "</href></Icon></IconStyle><BalloonStyle>"
      "<text><![CDATA[<h3>$[title]</h3><p>$[description]</p>]]></text></BalloonStyle></Style>";
}

}  // namespace

// An empty base URL is built from the local address and port that the request reached, and then
// kept: later requests get the same one, even when they come in on another address.
const std::string& KmlBaseUrl::fix(const HttpServerRequest& request) {
  if (baseUrl_.empty()) {
    bool ipv6 = request.localAddress.find(':') != std::string::npos;
    // An IPv6 address goes in brackets, as its own colons could not be told from the one before
    // the port.
    std::string address = ipv6 ? "[" + request.localAddress + "]" : request.localAddress;
    baseUrl_ = "http://" + address + ":" + std::to_string(request.localPort);
  }
  return baseUrl_;
}

KmlHandler::KmlHandler(std::string baseUrl, std::int32_t interval)
    : baseUrl_(std::move(baseUrl)), interval_(interval) {}

HttpServerResponse KmlHandler::handle(const HttpServerRequest& request) {
  // Escaped as a whole because it becomes XML text, where a bare "&" in a configured base URL
  // would break the document.
  std::string link = escapeMarkup(baseUrl_.fix(request) + "/realtime");
  // `interval_` is passed twice, once for the description people read and once for
  // refreshInterval, which KML counts in seconds.
  std::string body = fmt::format(
      "{}<kml xmlns=\"{}\"><Folder><name>Trackiva</name><open>1</open><NetworkLink><name>Realtime traffic</name>"
      "<open>1</open><description>Auto-updates every {} seconds</description><Link><href>{}</href>"
      "<refreshMode>onInterval</refreshMode><refreshInterval>{}</refreshInterval></Link></NetworkLink></Folder></kml>",
      XML_DECLARATION, KML_20_NAMESPACE, interval_, link, interval_);
  return kmlAnswer(std::move(body), "planemux.kml");
}

RealtimeHandler::RealtimeHandler(IAirplaneController& controller, std::string baseUrl, std::string nameTemplate)
    : controller_(controller), baseUrl_(std::move(baseUrl)), template_(std::move(nameTemplate)) {}

HttpServerResponse RealtimeHandler::handle(const HttpServerRequest& request) {
  const std::string& baseUrl = baseUrl_.fix(request);
  // Read once, so that every aircraft in the document is measured against the same moment.
  std::int64_t now = controller_.clock().nowMs();
  auto airplanes = controller_.getAirplanesByType(SELECT_POSITIONED, "", 0);
  return kmlAnswer(document(*airplanes, now, baseUrl), "realtime.kml");
}

// Collects styles and placemarks in two strings during one pass, so that all styles can stand
// before the placemarks that refer to them.
std::string RealtimeHandler::document(const AirplaneList& airplanes, std::int64_t nowMs,
                                      const std::string& baseUrl) const {
  // Stands in for a missing reference record, so the code below reads empty texts and needs no
  // null tests. It has to outlive the loop, which binds a reference to it.
  const AircraftItem noRecord;
  std::string styles;
  std::string placemarks;
  placemarks.reserve(airplanes.size() * PLACEMARK_BYTES);
  // Style ids already written. Two aircraft with the same icon and heading 90 share one style, and
  // insert reports only the first of them as new.
  std::unordered_set<std::string> written;
  try {
    for (const AirplanePtr& airplane : airplanes) {
      // An aircraft whose age is exactly RECENT_AIRCRAFT_MS is already left out.
      if (nowMs - airplane->lastUpdateTime() >= RECENT_AIRCRAFT_MS) continue;
      // All values of the placemark come from this one copy, so an update during formatting cannot
      // mix old and new ones.
      KmlAircraft aircraft = airplane->snapshot();
      const AircraftItem* found = controller_.getAircraftItem(aircraft.icao24);
      const AircraftItem& reference = found ? *found : noRecord;
      std::string_view icon = icon_name(reference.typeCode);
      std::string styleId = std::string(icon) + std::to_string(aircraft.heading);
      if (written.insert(styleId).second) appendStyle(styles, styleId, aircraft.heading, baseUrl, icon);
      // KML wants the longitude before the latitude, and the altitude in metres: 1000 ft is 304.8
      // m, rounded up to 305. The name and the title arrive complete with their markup and must
      // not be escaped again here.
      fmt::format_to(
          std::back_inserter(placemarks),
          "<Placemark targetId=\"{}\">{}<description>{}kts {}ft/min {}deg</description>"
          "<ExtendedData><Data name=\"title\"><value>{}</value></Data></ExtendedData>"
          "<styleUrl>#airplane{}</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround</altitudeMode>"
          "<coordinates>{},{},{}</coordinates></Point></Placemark>",
          aircraft.icao24,
          format_name(aircraft, reference.registration, reference.typeCode, reference.operator_,
                      format_altitude(aircraft.altitude)),
          aircraft.speed, aircraft.verticalSpeed, aircraft.heading,
          format_title(aircraft.icao24, reference.registration, reference.operator_, aircraft.flight), styleId,
          formatDouble(aircraft.longitude), formatDouble(aircraft.latitude),
          static_cast<std::int64_t>(std::ceil(aircraft.altitude * METRES_PER_FOOT)));
    }
  } catch (const std::exception& error) {
    // An error ends the loop, not the answer: the document is closed below and sent with what was
    // gathered until then.
    reportError(error);
  }
  std::string out;
  out.reserve(XML_DECLARATION.size() + 64 + styles.size() + placemarks.size());
  out += XML_DECLARATION;
  out += "<kml xmlns=\"";
  out += KML_21_NAMESPACE;
  out += "\"><Document>";
  out += styles;
  out += placemarks;
  out += "</Document></kml>";
  return out;
}

std::string RealtimeHandler::format_altitude(std::int32_t altitude) {
  // The division drops the remainder: 35,975 ft becomes "FL359". The limit itself is a flight
  // level, so 18,000 gives "FL180" and 17,999 gives "17999ft".
  if (altitude >= FLIGHT_LEVEL_FROM_FT) return "FL" + std::to_string(altitude / 100);
  return std::to_string(altitude) + "ft";
}

std::string RealtimeHandler::format_name(const KmlAircraft& aircraft, std::string_view registration,
                                         std::string_view typeCode, std::string_view operatorCode,
                                         std::string_view altitudeText) const {
  std::string callsign = nameCallsign(operatorCode, aircraft.flight);
  std::string text;
  if (template_.empty()) {
    // An aircraft without a registration is named by its hex address. Empty parts keep their
    // separating blank, so a missing type code leaves two blanks in a row.
    text = fmt::format("{} {} {} {}", registration.empty() ? formatHex6(aircraft.icao24) : std::string(registration),
                       typeCode, callsign, altitudeText);
  } else {
    text = template_;
    replaceAll(text, "{icao24}", formatHex6(aircraft.icao24));
    replaceAll(text, "{altitude}", altitudeText);
    replaceAll(text, "{callsign}", callsign);
    replaceAll(text, "{speed}", std::to_string(aircraft.speed));
    replaceAll(text, "{vspeed}", std::to_string(aircraft.verticalSpeed));
    // Squawks are four-digit codes, so 21 is written as "0021".
    replaceAll(text, "{squawk}", fmt::format("{:04d}", aircraft.squawk));
    replaceAll(text, "{type}", typeCode);
    replaceAll(text, "{operator}", operatorCode);
    replaceAll(text, "{tail}", registration);
  }
  // Escaped once, after the values are in, which covers the template's own characters and the
  // inserted ones alike.
  return "<name>" + escapeMarkup(text) + "</name>";
}

std::string RealtimeHandler::format_title(std::int32_t icao24, std::string_view registration,
                                          std::string_view operatorCode, std::string_view flight) {
  // The same text is encoded in two ways: percent-encoded inside the URL, and escaped for markup
  // where it is shown.
  std::string part1 = registration.empty()
                          ? formatHex6(icao24)
                          : fmt::format("<a href=\"http://{}/live/flight/{}\">{}</a>", FLIGHT_TRACKING_HOST,
                                        percentEncode(registration), escapeMarkup(registration));
  std::string search = searchCallsign(operatorCode, flight);
  // Without a callsign there is no search link, and the title ends after the separating space.
  std::string part2 = search.empty() ? std::string()
                                     : fmt::format("<a href=\"https://{}/search?q={}\">{}</a>", WEB_SEARCH_HOST,
                                                   percentEncode(search), escapeMarkup(search));
  // XML itself does not define "&nbsp;". Inside CDATA it passes through unread, together with the
  // links, and is interpreted as HTML in the balloon.
  return "<![CDATA[" + part1 + "&nbsp;" + part2 + "]]>";
}

// The number parser decides here what counts as a bare flight number, so a change to it changes
// the shown and the searched callsign.
bool RealtimeHandler::isNumeric(std::string_view text) { return parseDecimalNumber(text).has_value(); }

bool RealtimeHandler::isAlpha(std::string_view text) {
  // The loop would accept an empty text, as it finds nothing to reject.
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

HttpServerResponse ImageHandler::handle(const HttpServerRequest& request) const {
  if (!request.path.ends_with(".png")) return HttpServerResponse{404, {}, ""};
  // Only the part after the last slash is used, so "/img/a/b.png" looks up "kml/b.png"; without a
  // slash, rfind gives npos, and adding 1 wraps to 0, which takes the whole path.
  std::string name = request.path.substr(request.path.rfind('/') + 1);
  auto image = findResource("kml/" + name);
  // An unknown icon name gets the default icon with status 200; a ".png" request ends in 404 only
  // when the default is missing too.
  if (!image) image = findResource("kml/" + std::string(KML_DEFAULT_ICON));
  if (!image) return HttpServerResponse{404, {}, ""};
  return HttpServerResponse{200, {{"Content-Type", "image/png"}}, std::string(*image)};
}

}  // namespace planemux
