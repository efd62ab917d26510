#pragma once

#include <array>
#include <string>

#include "inputs/WebApiInput.h"
#include "interfaces/IAirplaneController.h"

namespace planemux {

// The "adsb_exchange" input: polls the ADS-B Exchange v2 API through its gateway ("host", a host
// name without scheme) for the aircraft within the radius of the centre, and hands each answer
// to JsonText. The API key ("key") goes only into the gateway's header.
class ADSBExchangeInput3 final : public WebApiInput {
 public:
  // The gateway's key: a secret, sent only in its header and never printed.
  static constexpr Setting KEY{"key"};
  static constexpr std::array SETTINGS{HOST_SETTING, LATITUDE, LONGITUDE, RADIUS, INTERVAL, MLAT_COLOR, KEY};

  ADSBExchangeInput3(IAirplaneController& controller, HttpClient& http);

 protected:
  std::string requestUrl(const Centre& centre) const override;
  HttpHeaders kindHeaders() const override;
};

}  // namespace planemux
