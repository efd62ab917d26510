#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "outputs/PeriodicOutput.h"
#include "outputs/PushBody.h"

namespace planemux {

// The event push ("rest"): every interval (30 s by default) posts the events that arrived since
// its previous pass (the table's getJsonEvents) to "host":"port"/"url", with "client" and
// "user_key". The cursor moves before the post, so no event is ever offered twice. It needs the
// table to keep every event: start-up switches that on before it builds a "rest" output.
class RestOutput final : public PeriodicOutput {
 public:
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, PUSH_URL, INTERVAL, USER_KEY};

  explicit RestOutput(IAirplaneController& controller, HttpClient& http = systemHttpClient(), Timing timing = {});
  ~RestOutput() override;

  bool configure() override;
  const std::string& url() const { return url_; }
  std::int64_t since() const { return since_; }

 private:
  void runPass(std::int64_t now) override;

  std::string url_;
  std::int64_t since_ = 0;  // configure, then the worker only
};

}  // namespace planemux
