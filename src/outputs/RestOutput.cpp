#include "outputs/RestOutput.h"

#include <algorithm>

#include "domain/JsonEvents.h"
#include "interfaces/IAirplaneController.h"
#include "outputs/PushBody.h"
#include "support/Clock.h"

namespace planemux {

RestOutput::RestOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("rest", "[STOP] Thread for rest has been finished", INTERVAL, controller, http, timing) {}

RestOutput::~RestOutput() { endWorker(); }

bool RestOutput::configure() {
  url_ = pushTarget(host, port, params.text(PUSH_URL));
  readInterval();
  since_ = clock_.nowMs();
  return true;
}

void RestOutput::runPass(std::int64_t) {
  JsonEvents events = controller_.getJsonEvents(since_);
  since_ = std::max(since_, events.lastTimestamp);
  if (events.airplanes == 0) return;
  writePushIdentity(events.json, params.text(USER_KEY));
  post(url_, events.json.endObject().take());
}

}  // namespace planemux
