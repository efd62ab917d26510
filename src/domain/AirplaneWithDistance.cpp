#include "domain/AirplaneWithDistance.h"

#include <cmath>

namespace planemux {

// An unknown (NaN) distance sorts after every known one, so that sorting stays a strict weak order.
int AirplaneWithDistance::compareTo(const AirplaneWithDistance& other) const {
  bool unknown = std::isnan(distance);
  bool otherUnknown = std::isnan(other.distance);
  if (unknown || otherUnknown) return static_cast<int>(unknown) - static_cast<int>(otherUnknown);
  if (distance < other.distance) return -1;
  if (distance > other.distance) return 1;
  return 0;
}

}  // namespace planemux
