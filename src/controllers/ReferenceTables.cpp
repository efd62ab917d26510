/*
 * Fills the lookup tables of aircraft and airports from CSV text and answers queries from them.
 * Both loads run in the constructor; each splits its text into lines, drops rows that are too
 * short or unusable, and files the rest in hash maps. A missing text leaves its table empty, so
 * later lookups find nothing.
 */
#include "controllers/ReferenceTables.h"

#include <fmt/format.h>

#include "support/Console.h"
#include "support/Format.h"
#include "support/Numbers.h"
#include "support/Resources.h"
#include "support/Text.h"

namespace planemux {
namespace {

// Lines end at "\n", "\r\n" or a lone "\r".
template <typename F>
void forEachLine(std::string_view text, F&& handle) {
  // A line end at the very end of the text yields no extra empty line, but blank lines in between
  // are handed on as empty text.
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    handle(text.substr(0, end));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
}

std::string withoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

}  // namespace

ReferenceTables::ReferenceTables() : ReferenceTables(findResource("aircrafts.csv"), findResource("airports.csv")) {}

ReferenceTables::ReferenceTables(std::optional<std::string_view> aircraftsCsv,
                                 std::optional<std::string_view> airportsCsv) {
  loadAircrafts(aircraftsCsv);
  loadAirports(airportsCsv);
}

void ReferenceTables::loadAircrafts(std::optional<std::string_view> csv) {
  Console::line("Loading aircrafts...");
  if (!csv) {
    Console::line("Can't load aircrafts");
    return;
  }
  forEachLine(*csv, [this](std::string_view line) {
    auto fields = splitAtCommas(line);
    // The length check must come first, because fields up to index 9 are read here and below.
    if (fields.size() < 10 || fields[5] != "1") return;
    AircraftItem item{std::string(fields[4]), std::string(fields[7]), std::string(fields[9]), std::string(fields[6])};
    // When rows repeat, the first one keeps a registration while the last one keeps an address.
    // This copy must be made before the next line moves the item away.
    aircraftByRegistration_.try_emplace(item.registration, item);
    aircraftByIcao_.insert_or_assign(item.icao24, std::move(item));
  });
  Console::line(fmt::format("{} aircrafts loaded", aircraftByIcao_.size()));
}

void ReferenceTables::loadAirports(std::optional<std::string_view> csv) {
  Console::line("Loading airports...");
  if (!csv) {
    Console::line("Can't load airports");
    return;
  }
  forEachLine(*csv, [this](std::string_view line) {
    auto fields = splitAtCommas(line);
    if (fields.size() < 10) return;
    double latitude = 0;
    double longitude = 0;
    // A coordinate that cannot be parsed costs only its own row: the return leaves the handler,
    // and loading goes on with the next line.
    try {
      latitude = parseDecimalDouble(fields[6]);
      longitude = parseDecimalDouble(fields[7]);
    } catch (const NumberFormatError&) {
      Console::line(fmt::format("Skipping {} {}", fields[4], fields[5]));
      return;
    }
    auto item = std::make_shared<const AirportItem>(
        AirportItem{withoutQuotes(fields[5]), withoutQuotes(fields[4]), latitude, longitude});
    airportsByIcao_.try_emplace(item->icaoCode, item);
  });
  Console::line(fmt::format("{} airports loaded", airportsByIcao_.size()));
}

// The key is text, so a row is found only if its CSV address is spelled exactly as formatHex6
// writes it. The pointer stays valid as long as the tables do, since the map is not changed after
// loading.
const AircraftItem* ReferenceTables::aircraft(std::int32_t icao24) const {
  auto found = aircraftByIcao_.find(formatHex6(icao24));
  return found == aircraftByIcao_.end() ? nullptr : &found->second;
}

std::string ReferenceTables::icao24ByRegistration(std::string_view registration) const {
  auto found = aircraftByRegistration_.find(std::string(registration));
  return found == aircraftByRegistration_.end() ? "" : found->second.icao24;
}

std::shared_ptr<const AirportItem> ReferenceTables::airport(std::string_view icaoCode) const {
  auto found = airportsByIcao_.find(std::string(icaoCode));
  return found == airportsByIcao_.end() ? nullptr : found->second;
}

}  // namespace planemux
