#pragma once

#include <cmath>
#include <cstdint>

#include "domain/Airplane.h"

namespace planemux::testing {

struct CprFrame {
  std::int64_t latCpr;
  std::int64_t lonCpr;
};

// Airborne CPR encoding (NZ = 15, 17-bit counts), the inverse of the aircraft's global decode:
// lets a test place a frame pair anywhere on the globe.
inline CprFrame encodeCpr(double latitude, double longitude, bool odd) {
  constexpr double scale = 131072.0;
  auto positiveMod = [](double value, double divisor) {
    double r = std::fmod(value, divisor);
    return r < 0 ? r + divisor : r;
  };
  double dlat = 360.0 / (odd ? 59 : 60);
  double yz = std::floor(scale * positiveMod(latitude, dlat) / dlat + 0.5);
  double rlat = dlat * (yz / scale + std::floor(latitude / dlat));
  double dlon = Airplane::cprDlonFunction(rlat, odd);
  double xz = std::floor(scale * positiveMod(longitude, dlon) / dlon + 0.5);
  return {static_cast<std::int64_t>(yz) & 0x1FFFF, static_cast<std::int64_t>(xz) & 0x1FFFF};
}

}  // namespace planemux::testing
