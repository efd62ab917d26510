#pragma once

#include <string_view>

#include "support/Clock.h"

#include "interfaces/IAirplaneController.h"

namespace planemux {

class Clock;
class StatManager;

// The one aircraft table of the process (see IAirplaneController for the operations).
class AirplaneController final : public IAirplaneController {
 public:
  // Loads the embedded "aircrafts.csv" and "airports.csv".
  explicit AirplaneController(const Clock& clock = systemClock());
  AirplaneController(const Clock& clock, StatManager& stats);
  // For tests: reference tables from the given CSV texts instead of the embedded ones.
  AirplaneController(const Clock& clock, StatManager& stats, std::string_view aircraftsCsv, std::string_view airportsCsv);
  ~AirplaneController() override;

  void CleanupAirplanes();
};

}  // namespace planemux
