#include "inputs/OpenSkyInput.h"

#include <cmath>

#include "decoders/OpenSkyText.h"
#include "support/Base64.h"
#include "support/Format.h"

namespace planemux {
namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

}  // namespace

OpenSkyInput::OpenSkyInput(IAirplaneController& controller, HttpClient& http)
    : WebApiInput(
          "opensky",
          [&controller](const std::atomic<bool>& stop) { return std::make_unique<OpenSkyText>(controller, &stop); },
          controller.clock(), http) {}

OpenSkyInput::Box OpenSkyInput::boundingBox(double latitude, double longitude, double radius) {
  const double angle = radius / EARTH_RADIUS_MILES;
  const double dLat = angle * DEGREES_PER_RADIAN;
  // Meridians draw together away from the equator, so the longitude span is widened by the cosine
  // of the latitude. At latitude 60 a radius of 69.09 miles gives about 1 degree of latitude but 2
  // of longitude.
  const double dLon = angle / std::cos(latitude * RADIANS_PER_DEGREE) * DEGREES_PER_RADIAN;
  return {latitude - dLat, longitude - dLon, latitude + dLat, longitude + dLon};
}

std::optional<std::string> OpenSkyInput::user() const { return params.nonEmpty(USER); }

std::string OpenSkyInput::requestUrl(const Centre& centre) const {
  const Box box = boundingBox(centre.latitude, centre.longitude, radius());
  return host.value_or("") + "/states/all?lamin=" + formatFixed6(box.latitudeMin) +
         "&lomin=" + formatFixed6(box.longitudeMin) + "&lamax=" + formatFixed6(box.latitudeMax) +
         "&lomax=" + formatFixed6(box.longitudeMax);
}

HttpHeaders OpenSkyInput::kindHeaders() const {
  HttpHeaders headers;
  if (auto account = user()) {
    // Without a password the credentials are the user and ":" alone.
    headers.emplace_back("Authorization", basicAuthorization(*account, params.text(PASSWORD).value_or("")));
  }
  return headers;
}

std::string OpenSkyInput::requestLine(const std::string& url) const {
  if (auto account = user()) return "Sending 'GET' request for user : " + *account + " to URL : " + url;
  return WebApiInput::requestLine(url);
}

bool OpenSkyInput::decodes(const std::string& body) const {
  // An error page is not a document.
  return !body.empty() && body.front() == '{' && body.back() == '}';
}

}  // namespace planemux
