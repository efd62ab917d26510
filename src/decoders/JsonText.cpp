/*
 * Reads an answer in two passes: readRoot yields the root with "now" and an emptied "ac", then
 * forEachElement hands over one aircraft at a time. For each, an address is resolved, the aircraft
 * is fetched from the controller and its values are added to it as events. A failed reading inside
 * a guarded block costs one event, while one outside climbs through forEachElement to Process,
 * which prints it and answers false. Nothing is rolled back: aircraft handled before the error
 * keep their events.
 */
#include "decoders/JsonText.h"

#include <fmt/format.h>

#include <memory>

#include "decoders/FeedDocument.h"
#include "decoders/FeedJson.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ConsoleText.h"
#include "support/DecoderLogger.h"
#include "support/Numbers.h"
#include "support/Trim.h"

namespace planemux {
namespace {

using feedjson::member;

// The members of an aircraft that are read; the answers carry about twice as many.
const feedjson::DocumentShape ANSWER{
    "ac", {"now"}, {"hex", "r", "alt_baro", "mlat", "track", "lat", "lon", "gs", "baro_rate", "squawk", "flight"}, {}};

// One event's readings: a value of the wrong kind loses this event alone.
template <typename Block>
void guarded(Block block) {
  // A block reads its values before it adds its event, so a failed reading leaves nothing half
  // added. Other exceptions pass through.
  try {
    block();
  } catch (const FeedValueError&) {
  } catch (const NumberFormatError&) {
  }
}

// The member must be present: the pointer from `member` is dereferenced unchecked, so callers test
// for presence first.
double decimalOf(const Json& aircraft, std::string_view key) {
  return feedjson::decimal(*member(aircraft, key), {key});
}

std::int32_t integerOf(const Json& aircraft, std::string_view key) {
  return feedjson::integer(*member(aircraft, key), {key});
}

}  // namespace

JsonText::JsonText(IAirplaneController& controllerValue, const std::atomic<bool>* cancel)
    : controller(controllerValue), cancel_(cancel) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger("JsonText");
}

bool JsonText::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                       std::string_view /*prefix*/, const std::optional<std::string>& color) {
  try {
    std::optional<feedjson::DocumentRoot> document = feedjson::readRoot(data, length, ANSWER, cancel_);
    if (!document) return false;
    const Json& root = document->root;
    // The second pass relies on "ac" being an array. A value of another kind is kept in the root
    // as it came, so it is caught here with a message.
    feedjson::array(feedjson::required(root, "ac"), {"ac"});
    std::optional<std::size_t> count =
        feedjson::forEachElement(data, length, ANSWER, *document, cancel_, [&](const Json& aircraft, std::size_t i) {
          processAircraft(feedjson::object(aircraft, {{}, i}), root, color);
        });
    // No count means the reading was cancelled, though aircraft already passed on have been
    // processed.
    if (!count) return false;
    Console::line(fmt::format("JsonText {} aircrafts", *count));
    return true;
  } catch (const FeedValueError& error) {
    Console::line(escapeForConsole(error.what()));
  } catch (const NumberFormatError& error) {
    Console::line(escapeForConsole(error.what()));
  }
  return false;
}

std::optional<std::string> JsonText::addressOf(const Json& aircraft) const {
  std::string hex = feedjson::text(feedjson::required(aircraft, "hex"), {"hex"});
  // A short address such as "abc" is replaced by the one the controller gives for the
  // registration. With an empty registration, or an answer that is also under six characters, the
  // shared UNRESOLVED_ADDRESS is used.
  if (feedjson::characterCount(hex) < 6) {
    const std::string& registration = feedjson::text(feedjson::required(aircraft, "r"), {"r"});
    std::string candidate = registration.empty() ? hex : controller.getIcao24ByTail(registration);
    return feedjson::characterCount(candidate) < 6 ? std::string(UNRESOLVED_ADDRESS) : candidate;
  }
  // front() is valid here, as the text has at least six characters.
  if (hex.front() == '~') return std::nullopt;  // not an ICAO address
  return hex;
}

void JsonText::processAircraft(const Json& aircraft, const Json& root, const std::optional<std::string>& color) {
  std::optional<std::string> hex = addressOf(aircraft);
  if (!hex) return;
  const Json* altitude = member(aircraft, "alt_baro");
  // Tested before the controller is asked, so an aircraft on the ground is neither looked up nor
  // given events. Past this line "alt_baro" is expected to be numeric.
  if (altitude && altitude->is_string() && altitude->get_ref<const std::string&>() == "ground") return;
  const Json* mlatList = member(aircraft, "mlat");
  const bool mlat = mlatList && !feedjson::array(*mlatList, {"mlat"}).empty();
  AirplanePtr airplane =
      controller.getAirplane(parseHexInt(*hex), DECODED_FEED_DF, true, false, mlat ? color : std::nullopt);
  if (!airplane) return;

  const Clock& clock = controller.clock();
  auto add = [&airplane](std::shared_ptr<ADSBEvent> event) {
    airplane->addEvent(std::move(event), DECODED_FEED_DF, "", nullptr);
  };
  // Presence only: a null counts as absent, but a value of the wrong kind counts as present and
  // fails later, inside the guard of each event that reads it.
  const bool hasTrack = member(aircraft, "track") != nullptr;
  const bool hasSpeed = member(aircraft, "gs") != nullptr;
  const bool hasRate = member(aircraft, "baro_rate") != nullptr;
  if (hasTrack)
    guarded([&] { add(std::make_shared<HeadingEvent>(clock.nowMs(), true, decimalOf(aircraft, "track"))); });
  if (member(aircraft, "lat") && member(aircraft, "lon") && altitude) {
    // All values are read before the event is built, so a malformed speed or a missing "now" drops
    // the position, while the altitude event below is still added. Absent track, speed or rate go
    // in as 0.
    guarded([&] {
      double latitude = decimalOf(aircraft, "lat");
      double longitude = decimalOf(aircraft, "lon");
      std::int32_t feet = integerOf(aircraft, "alt_baro");
      std::int32_t heading = hasTrack ? toInt32Saturating(decimalOf(aircraft, "track")) : 0;
      std::int32_t speed = hasSpeed ? toInt32Saturating(decimalOf(aircraft, "gs")) : 0;
      std::int32_t vspeed = hasRate ? integerOf(aircraft, "baro_rate") : 0;
      std::int64_t positionTime =
          feedjson::boundedTimeMs(feedjson::longInteger(feedjson::required(root, "now"), {"now"}));
      add(std::make_shared<GeoEvent>(clock.nowMs(), feet, latitude, longitude, positionTime, heading, speed, vspeed));
    });
  }
  if (altitude) {
    guarded([&] {
      add(std::make_shared<AltitudeEvent>(clock.nowMs(), integerOf(aircraft, "alt_baro"),
                                          AltitudeEvent::UNITS::UNIT_FEET));
    });
  }
  if (hasSpeed) {
    guarded([&] {
      double horizontal = decimalOf(aircraft, "gs");
      // `hasRate` goes into the event too, which tells a missing rate from a real rate of 0.
      double vertical = hasRate ? integerOf(aircraft, "baro_rate") : 0;
      add(std::make_shared<SpeedEvent>(clock.nowMs(), hasRate, vertical, horizontal));
    });
  }

  if (const Json* squawk = member(aircraft, "squawk")) {
    // Not guarded, unlike the events above: a squawk that is no string ends the document, with
    // this aircraft's earlier events already added.
    const std::string& code = feedjson::text(*squawk, {"squawk"});
    // The digits are read as a decimal number, so "7700" becomes 7700 and "0021" becomes 21. Codes
    // of another length are ignored.
    if (feedjson::characterCount(code) == 4) add(std::make_shared<IdentityEvent>(clock.nowMs(), parseDecimalInt(code)));
  }
  if (const Json* flight = member(aircraft, "flight")) {
    // The view points into the element's text, hence the copy into the event. A callsign of blanks
    // alone adds nothing.
    std::string_view callsign = trimBlanksAndControls(feedjson::text(*flight, {"flight"}));
    if (!callsign.empty()) add(std::make_shared<FlightEvent>(clock.nowMs(), std::string(callsign)));
  }
}

}  // namespace planemux
