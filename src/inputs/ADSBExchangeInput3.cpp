/*
 * Supplies the request URL and headers for one web API, while the base class gets a factory that
 * makes a JsonText decoder tied to a stop flag.
 */
#include "inputs/ADSBExchangeInput3.h"

#include <cmath>

#include "decoders/JsonText.h"
#include "support/Format.h"
#include "support/Numbers.h"

namespace planemux {

// The factory keeps a reference to the controller, which must therefore outlive this input.
ADSBExchangeInput3::ADSBExchangeInput3(IAirplaneController& controller, HttpClient& http)
    : WebApiInput(
          "adsb_exchange",
          [&controller](const std::atomic<bool>& stop) { return std::make_unique<JsonText>(controller, &stop); },
          controller.clock(), http) {}

std::string ADSBExchangeInput3::requestUrl(const Centre& centre) const {
  // The radius is rounded up, so that the circle asked for covers it: 12.3 becomes 13.
  return "https://" + host.value_or("") + "/v2/lat/" + formatFixed6(centre.latitude) + "/lon/" +
         formatFixed6(centre.longitude) + "/dist/" + std::to_string(toInt32Saturating(std::ceil(radius()))) + "/";
}

HttpHeaders ADSBExchangeInput3::kindHeaders() const {
  HttpHeaders headers;
  // Without a key the header is left out rather than sent empty.
  if (auto key = params.text(KEY)) headers.emplace_back("X-RapidAPI-Key", *key);
  headers.emplace_back("X-RapidAPI-Host", host.value_or(""));
  return headers;
}

}  // namespace planemux
