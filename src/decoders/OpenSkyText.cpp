/*
 * Walks the rows of a JSON document's "states" array and turns each airborne one into events on an
 * aircraft. Process checks the root, then hands the rows one by one to processRow, which gets the
 * aircraft from the controller and adds events to it at once, so rows handled before an error keep
 * theirs. Errors have two reaches: inside guarded they cost one event, while elsewhere in
 * processRow they climb to Process and end the document. The heading must be added before the
 * position, because Airplane screens a decoded position against the stored heading.
 */
#include "decoders/OpenSkyText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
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

using feedjson::element;

// The columns of a state vector that are read.
constexpr std::size_t ICAO24 = 0;
constexpr std::size_t CALLSIGN = 1;
constexpr std::size_t TIME_POSITION = 3;  // whole seconds since the epoch
constexpr std::size_t LONGITUDE = 5;
constexpr std::size_t LATITUDE = 6;
constexpr std::size_t BARO_ALTITUDE = 7;  // metres
constexpr std::size_t ON_GROUND = 8;
constexpr std::size_t VELOCITY = 9;        // m/s over ground
constexpr std::size_t TRUE_TRACK = 10;     // degrees
constexpr std::size_t VERTICAL_RATE = 11;  // m/s
constexpr std::size_t SQUAWK = 14;
constexpr std::size_t POSITION_SOURCE = 16;
constexpr std::int32_t SOURCE_MLAT = 2;

// The last list names exactly the columns that processRow reads; keep the two in step when a
// column is added.
const feedjson::DocumentShape ANSWER{"states",
                                     {},
                                     {},
                                     {ICAO24, CALLSIGN, TIME_POSITION, LONGITUDE, LATITUDE, BARO_ALTITUDE, ON_GROUND,
                                      VELOCITY, TRUE_TRACK, VERTICAL_RATE, SQUAWK, POSITION_SOURCE}};

// One event's readings: a value of the wrong kind loses this event alone.
template <typename Block>
void guarded(Block block) {
  // Only the two parse errors are swallowed; any other exception still leaves through processRow.
  try {
    block();
  } catch (const FeedValueError&) {
  } catch (const NumberFormatError&) {
  }
}

// Dereferences the column without a check, so callers test it with present() first.
double decimalAt(const Json& row, std::size_t index) { return feedjson::decimal(*element(row, index), {{}, index}); }

std::int32_t integerAt(const Json& row, std::size_t index) {
  return feedjson::integer(*element(row, index), {{}, index});
}

// Seconds to milliseconds, within the bounds of a feed's time.
std::int64_t millisecondsOf(std::int64_t seconds) {
  // Clamping comes before the multiplication, so the product cannot overflow however large the
  // feed's number is.
  constexpr std::int64_t LIMIT = feedjson::TIME_LIMIT_MS / 1000;
  return std::clamp(seconds, -LIMIT, LIMIT) * 1000;
}

// Changes ASCII letters only, whatever the locale: "a1b2c3" becomes "A1B2C3", and other bytes stay
// as they are.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

// Both the controller and the cancel flag are kept by reference or pointer, so they must outlive
// the decoder; a null flag is the default.
OpenSkyText::OpenSkyText(IAirplaneController& controllerValue, const std::atomic<bool>* cancel)
    : controller(controllerValue), cancel_(cancel) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger("OpenSkyText");
}

std::int32_t OpenSkyText::altitudeFeet(std::int32_t metres) {
  // 1000 m is 3280.84 ft, plus 0.5 and floored 3281; -100 m is -328.084 ft, which gives -328.
  return toInt32Saturating(std::floor(metres * FEET_PER_METRE + 0.5));
}

bool OpenSkyText::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                          std::string_view /*prefix*/, const std::optional<std::string>& color) {
  try {
    std::optional<feedjson::DocumentRoot> document = feedjson::readRoot(data, length, ANSWER, cancel_);
    if (!document) return false;
    // Called for its check alone: the result is dropped, and forEachElement gets the raw data
    // again.
    feedjson::array(feedjson::required(document->root, "states"), {"states"});
    std::optional<std::size_t> count =
        feedjson::forEachElement(data, length, ANSWER, *document, cancel_, [&](const Json& row, std::size_t i) {
          processRow(feedjson::array(row, {{}, i}), color);
        });
    if (!count) return false;
    Console::line(fmt::format("OpenSkyText {} aircrafts", *count));
    return true;
  } catch (const FeedValueError& error) {
    // The message can quote text from the feed, hence the escaping before it reaches the console.
    Console::line(escapeForConsole(error.what()));
  } catch (const NumberFormatError& error) {
    Console::line(escapeForConsole(error.what()));
  }
  return false;
}

void OpenSkyText::processRow(const Json& row, const std::optional<std::string>& color) {
  std::string address = upperCase(feedjson::text(feedjson::required(row, ICAO24), {{}, ICAO24}));
  // A row without this column counts as airborne. Rows on the ground leave before getAirplane, so
  // they never touch the table.
  if (const Json* onGround = element(row, ON_GROUND); onGround && feedjson::boolean(*onGround, {{}, ON_GROUND})) return;
  const Json* source = element(row, POSITION_SOURCE);
  const bool mlat = source && feedjson::integer(*source, {{}, POSITION_SOURCE}) == SOURCE_MLAT;
  AirplanePtr airplane =
      controller.getAirplane(parseHexInt(address), DECODED_FEED_DF, true, false, mlat ? color : std::nullopt);
  if (!airplane) return;

  const Clock& clock = controller.clock();
  auto add = [&airplane](std::shared_ptr<ADSBEvent> event) {
    airplane->addEvent(std::move(event), DECODED_FEED_DF, "", nullptr);
  };
  auto present = [&row](std::size_t index) { return element(row, index) != nullptr; };
  if (present(TRUE_TRACK))
    guarded([&] { add(std::make_shared<HeadingEvent>(clock.nowMs(), true, decimalAt(row, TRUE_TRACK))); });
  if (present(LONGITUDE) && present(LATITUDE) && present(BARO_ALTITUDE)) {
    // Every column is read before add runs, so one bad value drops the position whole and no
    // half-filled event gets through.
    guarded([&] {
      std::int32_t feet = altitudeFeet(integerAt(row, BARO_ALTITUDE));
      double latitude = decimalAt(row, LATITUDE);
      double longitude = decimalAt(row, LONGITUDE);
      std::int32_t heading = present(TRUE_TRACK) ? toInt32Saturating(decimalAt(row, TRUE_TRACK)) : 0;
      std::int32_t speed =
          present(VELOCITY) ? toInt32Saturating(decimalAt(row, VELOCITY) * KNOTS_PER_METRE_PER_SECOND) : 0;
      std::int32_t vspeed =
          present(VERTICAL_RATE)
              ? toInt32Saturating(decimalAt(row, VERTICAL_RATE) * FEET_PER_MINUTE_PER_METRE_PER_SECOND)
              : 0;
      // The feed's own time goes into the event, not the clock's: Airplane drops a position that
      // is no later than the stored one, so an answer fetched twice adds no second point.
      std::int64_t seconds = feedjson::longInteger(feedjson::required(row, TIME_POSITION), {{}, TIME_POSITION});
      add(std::make_shared<GeoEvent>(clock.nowMs(), feet, latitude, longitude, millisecondsOf(seconds), heading, speed,
                                     vspeed));
    });
  }
  if (present(BARO_ALTITUDE)) {
    guarded([&] {
      add(std::make_shared<AltitudeEvent>(clock.nowMs(), altitudeFeet(integerAt(row, BARO_ALTITUDE)),
                                          AltitudeEvent::UNITS::UNIT_FEET));
    });
  }
  if (present(VELOCITY)) {
    guarded([&] {
      // 200 m/s become 388.768 knots; the event keeps the fraction and Airplane floors it to 388
      // for its speed value.
      double horizontal = decimalAt(row, VELOCITY) * KNOTS_PER_METRE_PER_SECOND;
      bool verticalValid = present(VERTICAL_RATE);
      double vertical = verticalValid ? integerAt(row, VERTICAL_RATE) * FEET_PER_MINUTE_PER_METRE_PER_SECOND : 0.0;
      add(std::make_shared<SpeedEvent>(clock.nowMs(), verticalValid, vertical, horizontal));
    });
  }

  if (const Json* squawk = element(row, SQUAWK)) {
    const std::string& code = feedjson::text(*squawk, {{}, SQUAWK});
    // The digits are read as a decimal number, so "7700" becomes 7700 and "0021" becomes 21.
    if (feedjson::characterCount(code) == 4) add(std::make_shared<IdentityEvent>(clock.nowMs(), parseDecimalInt(code)));
  }
  if (const Json* callsign = element(row, CALLSIGN)) {
    // A callsign of blanks alone gives no event. The view points into the row's text, so the event
    // gets a string of its own.
    std::string_view trimmed = trimBlanksAndControls(feedjson::text(*callsign, {{}, CALLSIGN}));
    if (!trimmed.empty()) add(std::make_shared<FlightEvent>(clock.nowMs(), std::string(trimmed)));
  }
}

}  // namespace planemux
