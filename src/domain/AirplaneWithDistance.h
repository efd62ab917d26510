#pragma once

#include "interfaces/IAirplaneController.h"

namespace planemux {

// An aircraft and its distance from a point, ordered by ascending distance; equal distances
// compare equal.
struct AirplaneWithDistance {
  AirplanePtr airplane;
  double distance = 0.0;  // statute miles

  int compareTo(const AirplaneWithDistance& other) const;
  bool operator<(const AirplaneWithDistance& other) const { return compareTo(other) < 0; }
};

}  // namespace planemux
