/*
 * Checks two functions that give the distance in miles between two latitude and longitude points:
 * a great circle and a flat approximation that scales degrees by latitude. A table sends both
 * through one test body by function pointer, and plain tests pin the scales and their dependence
 * on the order of the points.
 */
#include <gtest/gtest.h>

#include "domain/Distances.h"
#include "helpers/CaseName.h"

namespace planemux {
namespace {

struct DistanceCase {
  const char* name;
  double (*function)(double, double, double, double);
  double lat1, lng1, lat2, lng2;
  double expected;
  double tolerance;
};

class DistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceTest, GivesTheDistanceInMiles) {
  const auto& c = GetParam();
  EXPECT_NEAR(c.function(c.lat1, c.lng1, c.lat2, c.lng2), c.expected, c.tolerance);
}

// From longitude 179.5 to -179.5 the great circle spans one degree, 69.09 miles, while the planar
// function takes the raw difference of 359 degrees.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistanceTest,
    ::testing::Values(
        DistanceCase{"GreatCircleToItself", distFrom, 52.3, 4.7, 52.3, 4.7, 0.0, 0.0},
        DistanceCase{"GreatCircleOneDegreeEast", distFrom, 0, 0, 0, 1, 69.0932217633, 5e-11},
        DistanceCase{"GreatCircleOneDegreeNorth", distFrom, 0, 0, 1, 0, 69.0932217633, 5e-11},
        DistanceCase{"GreatCircleAcrossTheAntimeridian", distFrom, 0, 179.5, 0, -179.5, 69.0932217633, 5e-10},
        DistanceCase{"PlanarOneDegreeNorth", distanceV, 0, 0, 1, 0, 68.300961472, 5e-10},
        DistanceCase{"PlanarOneDegreeEast", distanceV, 0, 0, 0, 1, 68.747354653, 5e-10},
        DistanceCase{"PlanarInsideTheAirportRadius", distanceV, 40, 0, 43.6, 0, 246.909, 5e-4},
        DistanceCase{"PlanarDoesNotWrapLongitude", distanceV, 0, 179.5, 0, -179.5, 359 * 68.747354653, 1e-6}),
    testing::CaseName());

TEST(DistanceTest, PolynomialsAtTheEquatorAreTheirConstants) {
  EXPECT_EQ(distPerLat(0), 110579.25662316);
  EXPECT_EQ(distPerLng(0), 111301.967182595);
  EXPECT_NEAR(distPerLng(45), 78845.53, 0.005);
}

TEST(DistanceTest, PlanarScalesAtTheFirstPointsLatitude) {
  // One call takes its scale at latitude 40 and the other at 43.6, so swapping the ends changes
  // the result.
  EXPECT_NE(distanceV(40, 0, 43.6, 0), distanceV(43.6, 0, 40, 0));
}

}  // namespace
}  // namespace planemux
