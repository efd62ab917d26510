#pragma once

#include <array>
#include <optional>
#include <string>

#include "inputs/WebApiInput.h"
#include "interfaces/IAirplaneController.h"

namespace planemux {

// The "opensky" input: polls the OpenSky states API ("host", the base URL with scheme and path
// prefix) for the state vectors in the box around the centre, and hands each answer that looks
// like a JSON object to OpenSkyText. With a non-empty "user" the request carries Basic
// authorization; the password is never printed.
class OpenSkyInput final : public WebApiInput {
 public:
  // The Earth's radius in statute miles, for the box.
  static constexpr double EARTH_RADIUS_MILES = 3958.75;

  // Basic authorization when the user is not empty; the password is never printed.
  static constexpr Setting USER{"user"};
  static constexpr Setting PASSWORD{"password"};
  static constexpr std::array SETTINGS{HOST_SETTING, LATITUDE, LONGITUDE, RADIUS, INTERVAL, MLAT_COLOR, USER, PASSWORD};

  OpenSkyInput(IAirplaneController& controller, HttpClient& http);

  struct Box {
    double latitudeMin;
    double longitudeMin;
    double latitudeMax;
    double longitudeMax;
  };
  // The box of `radius` miles around the point, neither clipped at the poles nor at ±180°.
  static Box boundingBox(double latitude, double longitude, double radius);

 protected:
  std::string requestUrl(const Centre& centre) const override;
  HttpHeaders kindHeaders() const override;
  std::string requestLine(const std::string& url) const override;
  bool decodes(const std::string& body) const override;

 private:
  // The user, when one is set and not empty.
  std::optional<std::string> user() const;
};

}  // namespace planemux
