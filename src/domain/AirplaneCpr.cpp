#include <algorithm>
#include <array>
#include <cmath>

#include "domain/Airplane.h"
#include "domain/Events.h"

namespace planemux {
namespace {

// 17-bit CPR counts.
constexpr double CPR_SCALE = 131072.0;
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// The published transition latitudes of the CPR standard (NZ = 15): below entry i the
// number of longitude zones is 59 - i. They are acos(sqrt((1 - cos(pi / 30)) / (1 - cos(2 pi / NL))))
// in degrees, for NL = 59 down to 3.
constexpr std::array<double, 57> TRANSITION_LATITUDES = {
    10.47047130, 14.82817437, 18.18626357, 21.02939493, 23.54504487, 25.82924707, 27.93898710, 29.91135686, 31.77209708,
    33.53993436, 35.22899598, 36.85025108, 38.41241892, 39.92256684, 41.38651832, 42.80914012, 44.19454951, 45.54626723,
    46.86733252, 48.16039128, 49.42776439, 50.67150166, 51.89342469, 53.09516153, 54.27817472, 55.44378444, 56.59318756,
    57.72747354, 58.84763776, 59.95459277, 61.04917774, 62.13216659, 63.20427479, 64.26616523, 65.31845310, 66.36171008,
    67.39646774, 68.42322022, 69.44242631, 70.45451075, 71.45986473, 72.45884545, 73.45177442, 74.43893416, 75.42056257,
    76.39684391, 77.36789461, 78.33374083, 79.29428225, 80.24923213, 81.19801349, 82.13956981, 83.07199445, 83.99173563,
    84.89166191, 85.75541621, 86.53536998};

// The non-negative remainder of a whole number held in a double.
double modulo(double value, int divisor) {
  double r = std::fmod(value, divisor);
  return r < 0 ? r + divisor : r;
}

}  // namespace

int Airplane::cprNLFunction(double latitude) {
  double absolute = std::fabs(latitude);
  auto above = std::upper_bound(TRANSITION_LATITUDES.begin(), TRANSITION_LATITUDES.end(), absolute);
  if (above != TRANSITION_LATITUDES.end()) return 59 - static_cast<int>(above - TRANSITION_LATITUDES.begin());
  return absolute < 87.0 ? 2 : 1;
}

int Airplane::cprNFunction(double latitude, bool odd) { return std::max(cprNLFunction(latitude) - (odd ? 1 : 0), 1); }

double Airplane::cprDlonFunction(double latitude, bool odd) { return 360.0 / cprNFunction(latitude, odd); }

std::optional<Airplane::CprPosition> Airplane::decodeCprPair(const PositionEvent& even, const PositionEvent& odd) {
  auto lat0 = static_cast<double>(even.latCpr);
  auto lon0 = static_cast<double>(even.lonCpr);
  auto lat1 = static_cast<double>(odd.latCpr);
  auto lon1 = static_cast<double>(odd.lonCpr);

  double j = std::floor((59 * lat0 - 60 * lat1) / CPR_SCALE + 0.5);
  double rlat0 = 6.0 * (modulo(j, 60) + lat0 / CPR_SCALE);
  double rlat1 = (360.0 / 59.0) * (modulo(j, 59) + lat1 / CPR_SCALE);
  if (rlat0 >= 270.0) rlat0 -= 360.0;
  if (rlat1 >= 270.0) rlat1 -= 360.0;
  // Counts that fit no real position (a corrupted frame, frames of two aircraft) can decode
  // beyond a pole; the pair is discarded.
  if (std::fabs(rlat0) > 90.0 || std::fabs(rlat1) > 90.0) return std::nullopt;

  int nl0 = cprNLFunction(rlat0);
  int nl1 = cprNLFunction(rlat1);
  if (nl0 != nl1) return std::nullopt;  // the frames straddle a zone boundary

  CprPosition position{};
  if (odd.timestamp.load() >= even.timestamp.load()) {
    int n = cprNFunction(rlat1, true);
    double m = std::floor((lon0 * (nl1 - 1) - lon1 * nl1) / CPR_SCALE + 0.5);
    position.longitude = cprDlonFunction(rlat1, true) * (modulo(m, n) + lon1 / CPR_SCALE);
    position.latitude = rlat1;
  } else {
    int n = cprNFunction(rlat0, false);
    double m = std::floor((lon0 * (nl0 - 1) - lon1 * nl0) / CPR_SCALE + 0.5);
    position.longitude = cprDlonFunction(rlat0, false) * (modulo(m, n) + lon0 / CPR_SCALE);
    position.latitude = rlat0;
  }
  if (position.longitude > 180.0) position.longitude -= 360.0;
  return position;
}

double Airplane::getDirectionFromLocation(const GeoEvent& start, const GeoEvent& destination) {
  double phi1 = start.latitude * DEGREES_TO_RADIANS;
  double phi2 = destination.latitude * DEGREES_TO_RADIANS;
  double deltaLambda = (destination.longitude - start.longitude) * DEGREES_TO_RADIANS;
  double theta = std::atan2(std::sin(deltaLambda) * std::cos(phi2),
                            std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda)) *
                 RADIANS_TO_DEGREES;
  return theta < 0 ? theta + 360.0 : theta;
}

}  // namespace planemux
