#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/AircraftItem.h"
#include "domain/AirportItem.h"

namespace planemux {

// The reference tables of aircraft and airports, loaded once from their CSV texts and only
// read afterwards, so every lookup is safe from any thread without a lock.
class ReferenceTables {
 public:
  // Loads the embedded "aircrafts.csv" and "airports.csv".
  ReferenceTables();
  // From the given CSV texts; a missing text is a table that cannot be loaded ("Can't load ...").
  ReferenceTables(std::optional<std::string_view> aircraftsCsv, std::optional<std::string_view> airportsCsv);

  // The aircraft row of an address, or none.
  const AircraftItem* aircraft(std::int32_t icao24) const;
  // The address of a registration as six upper-case hexadecimal digits, or the empty text.
  std::string icao24ByRegistration(std::string_view registration) const;
  // The airport of an ICAO code, or none.
  std::shared_ptr<const AirportItem> airport(std::string_view icaoCode) const;

 private:
  void loadAircrafts(std::optional<std::string_view> csv);
  void loadAirports(std::optional<std::string_view> csv);
  // Answers the number of distinct addresses.
  std::size_t indexAircrafts();

  // The rows in the order of the file, and sorted indexes into them: only read after loading,
  // compact (a row holds its short texts in place) and searched by bisection.
  std::vector<AircraftItem> aircraft_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byIcao_;  // (address, row): the last row of each
  std::vector<std::uint32_t> byRegistration_;                    // rows: the first of each registration
  std::shared_ptr<std::vector<AirportItem>> airports_;
  std::vector<std::uint32_t> airportsByIcao_;  // rows: the first of each code
};

}  // namespace planemux
