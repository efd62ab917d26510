/*
 * Pushes a snapshot of recent aircraft. configure prepares the URL and interval, beginWork reads
 * the selection on the worker, and each pass filters the controller's list and posts what is left.
 */
#include "outputs/RealtimeOutput.h"

#include "domain/Airplane.h"
#include "interfaces/IAirplaneController.h"
#include "outputs/PushBody.h"
#include "support/Clock.h"

namespace planemux {

RealtimeOutput::RealtimeOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("realtime", "[STOP] Thread for RealtimeOutput has been finished", DEFAULT_INTERVAL_MS, controller,
                     http, timing) {}

RealtimeOutput::~RealtimeOutput() { endWorker(); }

bool RealtimeOutput::configure() {
  url_ = pushTarget(host, port, param("url"));
  readInterval();
  return true;
}

bool RealtimeOutput::beginWork() {
  // A bad mode throws here, on the worker, which then ends although Start has returned true.
  mode_ = readMode();
  return true;
}

void RealtimeOutput::runPass(std::int64_t now) {
  const auto list = controller_.getAirplanesByType(mode_, "", 0);
  Json airplanes = Json::array();
  for (const auto& airplane : *list) {
    if (now - airplane->lastUpdateTime() < RECENT_AIRCRAFT_MS) airplanes.push_back(airplane->getJson(false));
  }
  // No request is sent when no aircraft is recent.
  if (airplanes.empty()) return;
  Json body = Json::object();
  addPushIdentity(body, param("user_key"));
  body["airplanes"] = std::move(airplanes);
  post(url_, writeJson(body));
}

}  // namespace planemux
