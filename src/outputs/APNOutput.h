#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "outputs/PeriodicOutput.h"
#include "outputs/PushBody.h"

namespace planemux {

class Airplane;

// The emergency-squawk notifications ("apn"): every 30 s looks for recent positioned aircraft
// squawking 7500, 7600 or 7700 and sends one notification per pass through the app maker's relay
// ("relay_url" + "/cgi-bin/apn_send.php"): an aircraft is notified once its code has held for more
// than 30 s, and again at most about once an hour while a code of the three stays set.
class APNOutput final : public PeriodicOutput {
 public:
  static constexpr const char* RELAY_PATH = "/cgi-bin/apn_send.php";
  static constexpr std::int64_t CONFIRM_MS = 30001;
  static constexpr std::int64_t REPEAT_MS = 3600000;
  static constexpr Setting RELAY_URL{"relay_url"};
  static constexpr std::array SETTINGS{RELAY_URL, USER_KEY};

  explicit APNOutput(IAirplaneController& controller, HttpClient& http = systemHttpClient(), Timing timing = {});
  ~APNOutput() override;

  // False, with "relay_url value is not set", without the relay's base address.
  bool configure() override;
  const std::string& url() const { return url_; }

 private:
  void runPass(std::int64_t now) override;
  std::string notificationText(const Airplane& airplane, std::int32_t squawk, const char* label) const;
  void notify(const std::string& text);
  // Drops the entries of aircraft that have left the table.
  void forgetDeparted();

  std::string url_;
  // Address -> first sighting of the code, or the send time plus REPEAT_MS. Worker only.
  std::unordered_map<std::int32_t, std::int64_t> squawkSeen_;
};

}  // namespace planemux
