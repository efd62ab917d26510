/*
 * Watches the positioned aircraft for three emergency squawks and posts a text about one of them
 * at a time to a relay. configure builds the target address; each pass then prunes squawkSeen_,
 * walks the aircraft and uses that map to tell a new code from one that has held long enough. The
 * map lives across passes, so a first sighting never sends anything by itself.
 */
#include "outputs/APNOutput.h"

#include <fmt/format.h>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "interfaces/IAirplaneController.h"
#include "outputs/PushBody.h"
#include "support/Console.h"
#include "support/ConsoleText.h"
#include "support/Format.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

// The label of an emergency code, or none for any other squawk.
const char* emergencyLabel(std::int32_t squawk) {
  switch (squawk) {
    case 7500: return "Hijack";
    case 7600: return "Lost Comm";
    case 7700: return "Emergency";
    default: return nullptr;
  }
}

}  // namespace

// Never reads "interval": the shared default is its fixed period.
APNOutput::APNOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("apn", "[STOP] Thread for apn has been finished", INTERVAL, controller, http, timing) {}

APNOutput::~APNOutput() { endWorker(); }

bool APNOutput::configure() {
  std::string relay = params.text(RELAY_URL).value_or("");
  while (!relay.empty() && relay.back() == '/') relay.pop_back();
  // A value made only of slashes ends up empty here too and is refused like a missing one.
  if (relay.empty()) {
    Console::line("relay_url value is not set");
    return false;
  }
  url_ = relay + RELAY_PATH;
  return true;
}

std::string APNOutput::notificationText(const Airplane& airplane, std::int32_t squawk, const char* label) const {
  if (const AircraftItem* item = controller_.getAircraftItem(airplane.icao24())) {
    return fmt::format("{} squawk {} ({}) {} {}", item->registration, squawk, label, airplane.flight(), item->typeCode);
  }
  return fmt::format("{} squawk {} ({}) {}", formatHex6(airplane.icao24()), squawk, label, airplane.flight());
}

void APNOutput::runPass(std::int64_t now) {
  forgetDeparted();
  const auto list = controller_.getAirplanesByType(SELECT_POSITIONED, "", 0);
  for (const auto& airplane : *list) {
    if (now - airplane->lastUpdateTime() >= RECENT_AIRCRAFT_MS) continue;
    const std::int32_t squawk = airplane->squawk();  // read once: a decoder may change it meanwhile
    const char* label = emergencyLabel(squawk);
    if (!label) {
      // One pass that finds another code restarts the confirmation; a change from 7600 to 7700
      // does not, as the entry keeps its time.
      squawkSeen_.erase(airplane->icao24());
      continue;
    }
    const auto [seen, first] = squawkSeen_.try_emplace(airplane->icao24(), now);
    if (first || now - seen->second < CONFIRM_MS) continue;
    // Lies ahead of the clock, so the difference above stays negative for an hour: sent at 100000,
    // the entry becomes 3700000 and the next send needs now to reach 3730001. Set before sending,
    // so a failed post waits just as long.
    seen->second = now + REPEAT_MS;
    notify(notificationText(*airplane, squawk, label));
    // Other aircraft that are due keep their entries and get their turn in later passes.
    return;
  }
}

void APNOutput::notify(const std::string& text) {
  Console::line("Send APN: " + escapeForConsole(text));
  JsonWriter body;
  body.beginObject();
  writePushIdentity(body, params.text(USER_KEY));
  body.key("data").string(text).endObject();
  if (const auto reply = post(url_, body.take())) Console::line("Send APN: " + escapeForConsole(*reply));
}

void APNOutput::forgetDeparted() {
  std::erase_if(squawkSeen_, [this](const auto& entry) {
    return !controller_.getAirplane(entry.first, DECODED_FEED_DF, false, false, std::nullopt);
  });
}

}  // namespace planemux
