#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "outputs/PeriodicOutput.h"
#include "outputs/PushBody.h"

namespace planemux {

// The snapshot push ("realtime"): every interval (30 s by default) posts the documents of the
// recent aircraft of the selection "mode" to "host":"port"/"url", with "client" and "user_key".
class RealtimeOutput final : public PeriodicOutput {
 public:
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, PUSH_URL, INTERVAL, MODE, USER_KEY};

  explicit RealtimeOutput(IAirplaneController& controller, HttpClient& http = systemHttpClient(), Timing timing = {});
  ~RealtimeOutput() override;

  bool configure() override;
  bool beginWork() override;
  const std::string& url() const { return url_; }

 private:
  void runPass(std::int64_t now) override;

  std::string url_;
  std::int8_t mode_ = 0;  // worker only
};

}  // namespace planemux
