#pragma once

#include <string>

namespace planemux {

// One row of the embedded aircraft table. `operator` is a C++ keyword, hence `operator_`.
struct AircraftItem {
  std::string icao24;        // six upper-case hexadecimal digits
  std::string typeCode;      // ICAO aircraft type designator
  std::string operator_;     // ICAO code of the operator
  std::string registration;  // tail number
};

}  // namespace planemux
