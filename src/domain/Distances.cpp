/*
 * Computes distances between coordinates in degrees, by the great circle or by a flat
 * approximation with fitted lengths per degree.
 */
#include "domain/Distances.h"

#include <cmath>

namespace planemux {
namespace {

constexpr double EARTH_RADIUS_MILES = 3958.75;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

}  // namespace

double distFrom(double lat1, double lng1, double lat2, double lng2) {
  double dLat = (lat2 - lat1) * DEGREES_TO_RADIANS;
  double dLng = (lng2 - lng1) * DEGREES_TO_RADIANS;
  double sinLat = std::sin(dLat / 2);
  double sinLng = std::sin(dLng / 2);
  double a =
      sinLat * sinLat + sinLng * sinLng * std::cos(lat1 * DEGREES_TO_RADIANS) * std::cos(lat2 * DEGREES_TO_RADIANS);
  // This is half the central angle, hence the doubling below. One degree of latitude gives about
  // 69.09 miles.
  double c = std::atan2(std::sqrt(a), std::sqrt(1 - a));
  return c * 2 * EARTH_RADIUS_MILES;
}

// A polynomial in the latitude in degrees, as is distPerLng; at 0 it gives its constant term.
double distPerLat(double x) {
  return -4.87305676e-07 * std::pow(x, 4) - 0.0033668574 * std::pow(x, 3) + 0.4601181791 * std::pow(x, 2) -
         1.4558127346 * x + 110579.25662316;
}

double distPerLng(double x) {
  return 0.0003121092 * std::pow(x, 4) + 0.0101182384 * std::pow(x, 3) - 17.2385140059 * std::pow(x, 2) +
         5.5485277537 * x + 111301.967182595;
}

double distanceV(double lat1, double lng1, double lat2, double lng2) {
  // Both scales are taken at the first latitude, so swapping the points can change the result
  // slightly.
  double dy = (lat1 - lat2) * distPerLat(lat1);
  double dx = (lng1 - lng2) * distPerLng(lat1);
  return std::sqrt(dy * dy + dx * dx) / 1619.0;
}

}  // namespace planemux
