#pragma once

#include <string>

namespace planemux {

// One row of the embedded airport table.
struct AirportItem {
  std::string icaoCode;
  std::string iataCode;
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
};

}  // namespace planemux
