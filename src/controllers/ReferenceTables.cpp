/*
 * Turns CSV text into two in-memory tables and answers lookups by bisection over sorted indexes
 * that refer to row numbers. Construction loads the aircraft, then the airports; each loader keeps
 * the usable lines as rows in file order, then sorts an index and thins it to one row per key.
 * Lookups depend on that sort order and on the rows staying put afterwards, because the indexes
 * hold positions and aircraft() hands out a pointer into the table.
 */
#include "controllers/ReferenceTables.h"

#include <fmt/format.h>

#include <algorithm>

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
  // A final line break adds no empty line at the end, but blank lines in between are passed on:
  // "a\n\nb\n" gives "a", "" and "b".
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    handle(text.substr(0, end));
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
}

// The address that formatHex6 writes as `text`, when it writes it so.
bool parseAddress(const std::string& text, std::uint32_t& address) {
  // At most eight digits, so the value cannot overflow 32 bits.
  if (text.size() < 6 || text.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value = value * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  // Formatting the value again rejects spellings with surplus zeros: "00ABCDEF" parses to
  // 0xABCDEF, which is written as "ABCDEF".
  if (formatHex6(static_cast<std::int32_t>(value)) != text) return false;
  address = value;
  return true;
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
    // The indexes stay empty, so every aircraft lookup simply finds nothing.
    return;
  }
  forEachLine(*csv, [this](std::string_view line) {
    auto fields = splitAtCommas(line);
    // Field 9 is the highest one read, hence ten fields; a row counts only when field 5 is exactly
    // "1", without quotes or blanks.
    if (fields.size() < 10 || fields[5] != "1") return;
    aircraft_.push_back(
        AircraftItem{std::string(fields[4]), std::string(fields[7]), std::string(fields[9]), std::string(fields[6])});
  });
  aircraft_.shrink_to_fit();
  Console::line(fmt::format("{} aircrafts loaded", indexAircrafts()));
}

std::size_t ReferenceTables::indexAircrafts() {
  // An address text that formatHex6 never writes (lower case, too short) is counted but can
  // never be found.
  std::vector<std::string_view> unreachable;
  // The views in `unreachable` point into the rows, so aircraft_ must not grow or move while this
  // method runs.
  for (std::uint32_t row = 0; row < aircraft_.size(); ++row) {
    const std::string& text = aircraft_[row].icao24;
    std::uint32_t address = 0;
    if (parseAddress(text, address)) {
      byIcao_.emplace_back(address, row);
    } else {
      unreachable.push_back(text);
    }
  }
  // Pairs sort by address and then by row, so within a run of one address the latest row comes
  // last.
  std::sort(byIcao_.begin(), byIcao_.end());
  // The last row of an address wins: keep the last of each run.
  auto last =
      std::unique(byIcao_.rbegin(), byIcao_.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
  // Running backwards, unique gathers the kept pairs at the back of the vector, and last.base() is
  // where they begin. With (A,1) (A,4) (B,2), the tail (A,4) (B,2) survives and one pair is erased
  // in front.
  byIcao_.erase(byIcao_.begin(), last.base());
  byIcao_.shrink_to_fit();

  byRegistration_.resize(aircraft_.size());
  for (std::uint32_t row = 0; row < aircraft_.size(); ++row) byRegistration_[row] = row;
  auto registration = [this](std::uint32_t a, std::uint32_t b) {
    return aircraft_[a].registration < aircraft_[b].registration;
  };
  // Stability keeps rows of equal registration in file order, so unique leaves the first one, the
  // opposite of the address index.
  std::stable_sort(byRegistration_.begin(), byRegistration_.end(), registration);
  auto end = std::unique(byRegistration_.begin(), byRegistration_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return aircraft_[a].registration == aircraft_[b].registration;
  });
  byRegistration_.erase(end, byRegistration_.end());
  byRegistration_.shrink_to_fit();

  std::sort(unreachable.begin(), unreachable.end());
  return byIcao_.size() +
         static_cast<std::size_t>(std::unique(unreachable.begin(), unreachable.end()) - unreachable.begin());
}

void ReferenceTables::loadAirports(std::optional<std::string_view> csv) {
  Console::line("Loading airports...");
  // Created before the check for a missing text, because airport() dereferences it even when
  // nothing was loaded.
  airports_ = std::make_shared<std::vector<AirportItem>>();
  if (!csv) {
    Console::line("Can't load airports");
    return;
  }
  forEachLine(*csv, [this](std::string_view line) {
    auto fields = splitAtCommas(line);
    if (fields.size() < 10) return;
    double latitude = 0;
    double longitude = 0;
    // Both coordinates must parse before the row is stored; a failure drops this row alone and
    // loading goes on.
    try {
      latitude = parseDecimalDouble(fields[6]);
      longitude = parseDecimalDouble(fields[7]);
    } catch (const NumberFormatError&) {
      Console::line(fmt::format("Skipping {} {}", fields[4], fields[5]));
      return;
    }
    airports_->push_back(AirportItem{withoutQuotes(fields[5]), withoutQuotes(fields[4]), latitude, longitude});
  });
  airports_->shrink_to_fit();
  airportsByIcao_.resize(airports_->size());
  for (std::uint32_t row = 0; row < airports_->size(); ++row) airportsByIcao_[row] = row;
  const auto& rows = *airports_;
  // The sort sees row numbers in file order and is stable, so of several rows with one code the
  // first is kept below.
  std::stable_sort(airportsByIcao_.begin(), airportsByIcao_.end(),
                   [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].icaoCode < rows[b].icaoCode; });
  auto end = std::unique(airportsByIcao_.begin(), airportsByIcao_.end(),
                         [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].icaoCode == rows[b].icaoCode; });
  airportsByIcao_.erase(end, airportsByIcao_.end());
  airportsByIcao_.shrink_to_fit();
  Console::line(fmt::format("{} airports loaded", airportsByIcao_.size()));
}

const AircraftItem* ReferenceTables::aircraft(std::int32_t icao24) const {
  // The index is sorted by unsigned address, so the key must be unsigned too: -1 is looked up as
  // 0xFFFFFFFF, not before 0.
  const auto address = static_cast<std::uint32_t>(icao24);
  auto found = std::lower_bound(byIcao_.begin(), byIcao_.end(), address,
                                [](const auto& entry, std::uint32_t key) { return entry.first < key; });
  // lower_bound gives the first entry not below the key, which may be a different address, hence
  // the second test. The pointer is valid as long as these tables exist.
  return found == byIcao_.end() || found->first != address ? nullptr : &aircraft_[found->second];
}

std::string ReferenceTables::icao24ByRegistration(std::string_view registration) const {
  auto found = std::lower_bound(
      byRegistration_.begin(), byRegistration_.end(), registration,
      [this](std::uint32_t row, std::string_view key) { return std::string_view(aircraft_[row].registration) < key; });
  return found == byRegistration_.end() || aircraft_[*found].registration != registration ? ""
                                                                                          : aircraft_[*found].icao24;
}

std::shared_ptr<const AirportItem> ReferenceTables::airport(std::string_view icaoCode) const {
  const auto& rows = *airports_;
  auto found = std::lower_bound(
      airportsByIcao_.begin(), airportsByIcao_.end(), icaoCode,
      [&rows](std::uint32_t row, std::string_view key) { return std::string_view(rows[row].icaoCode) < key; });
  if (found == airportsByIcao_.end() || rows[*found].icaoCode != icaoCode) return nullptr;
  // Shares ownership of the whole table while pointing at one row, so the airport stays valid even
  // after the ReferenceTables object is gone.
  return std::shared_ptr<const AirportItem>(airports_, &rows[*found]);
}

}  // namespace planemux
