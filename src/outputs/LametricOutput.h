#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "outputs/PeriodicOutput.h"

namespace planemux {

class Airplane;

// The smart clock ("lametric"): every interval (45 s by default) posts one frame with callsign,
// registration, type, climb sign and altitude of the nearest recent airborne aircraft that the
// reference table knows and that has a callsign, to the widget-update endpoint of the clock's
// local device API. Over HTTPS the connection is verified against the clock's own certificate
// ("certificate", a PEM file) and/or a public-key pin ("public_key_pin"), for this output alone.
class LametricOutput final : public PeriodicOutput {
 public:
  // "interval" with the clock's own default; a value that does not parse still gets the 30 s
  // that the shared message names.
  static constexpr Setting INTERVAL{"interval", "45"};
  // Exactly "https": the clock's HTTPS port; anything else plain HTTP.
  static constexpr Setting PROTOCOL{"protocol", "https"};
  // The clock app's identifier, 32 hexadecimal digits.
  static constexpr Setting WIDGET_ID{"widget_id", "3b91c07de5a24f68b0c3e19d7a5f4260"};
  static constexpr Setting ACCESS_TOKEN{"access_token"};
  // The clock's position; without it nothing is posted.
  static constexpr Setting LATITUDE{"latitude"};
  static constexpr Setting LONGITUDE{"longitude"};
  // A PEM file trusted for the clock's posts alone, and an optional pin of its key.
  static constexpr Setting CERTIFICATE{"certificate"};
  static constexpr Setting PUBLIC_KEY_PIN{"public_key_pin"};
  static constexpr std::array SETTINGS{HOST_SETTING, ACCESS_TOKEN, LATITUDE,    LONGITUDE,     PROTOCOL,
                                       INTERVAL,     WIDGET_ID,    CERTIFICATE, PUBLIC_KEY_PIN};

  explicit LametricOutput(IAirplaneController& controller, HttpClient& http = systemHttpClient(), Timing timing = {});
  ~LametricOutput() override;

  // False, with its message, on a missing or bad setting.
  bool configure() override;
  const std::string& url() const { return url_; }

  // "▲" from 301 ft/min up, "▼" below -300, "@" between.
  static const char* trendSign(std::int32_t verticalSpeed);
  // The frame document around a text, the text escaped as a JSON string.
  static std::string frameBody(const std::string& text);

 private:
  void runPass(std::int64_t now) override;
  // The nearest qualifying aircraft's frame text, or none.
  std::optional<std::string> nearestFrameText(std::int64_t now) const;
  bool readTrust();

  std::string url_;
  std::string accessToken_;
  std::optional<double> latitude_;
  std::optional<double> longitude_;
  HttpHeaders headers_;
};

}  // namespace planemux
