#include "outputs/RealtimeOutput.h"

#include "domain/Airplane.h"
#include "interfaces/IAirplaneController.h"
#include "outputs/PushBody.h"
#include "support/Clock.h"
#include "support/JsonWriter.h"

namespace planemux {

RealtimeOutput::RealtimeOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("realtime", "[STOP] Thread for RealtimeOutput has been finished", INTERVAL, controller, http,
                     timing) {}

RealtimeOutput::~RealtimeOutput() { endWorker(); }

bool RealtimeOutput::configure() {
  url_ = pushTarget(host, port, params.text(PUSH_URL));
  readInterval();
  return true;
}

bool RealtimeOutput::beginWork() {
  // A bad mode throws here, on the worker, which then ends although Start has returned true.
  mode_ = readMode();
  return true;
}

// The documents are written straight into the body's text: no tree is built for them.
void RealtimeOutput::runPass(std::int64_t now) {
  const auto list = controller_.getAirplanesByType(mode_, "", 0);
  JsonWriter body(list->size() * Airplane::DOCUMENT_TEXT_HINT);
  body.beginObject();
  writePushIdentity(body, params.text(USER_KEY));
  body.key("airplanes").beginArray();
  bool any = false;
  for (const auto& airplane : *list) {
    if (now - airplane->lastUpdateTime() >= RECENT_AIRCRAFT_MS) continue;
    airplane->writeJson(body, false);
    any = true;
  }
  if (!any) return;
  post(url_, body.endArray().endObject().take());
}

}  // namespace planemux
