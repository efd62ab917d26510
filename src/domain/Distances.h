#pragma once

namespace planemux {

// Distances between two points given in degrees, in statute miles. Stateless, allocation-free.

// Great-circle (haversine) distance on a sphere of radius 3958.75 miles.
double distFrom(double lat1, double lng1, double lat2, double lng2);

// Metres per degree of latitude / of longitude at a latitude (polynomial fits).
double distPerLat(double latitude);
double distPerLng(double latitude);

// Planar approximation scaled at the first point's latitude. Longitudes are not wrapped at 180,
// and the divisor is 1619.0: the airport filter of the aircraft table is defined on this value.
double distanceV(double lat1, double lng1, double lat2, double lng2);

}  // namespace planemux
