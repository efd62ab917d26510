#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "interfaces/IAirplaneController.h"
#include "support/Clock.h"

namespace planemux::testing {

// The values an output reads from an aircraft, set through the ordinary intake.
struct AircraftState {
  std::int32_t icao24 = 0;
  std::optional<std::string> flight;
  std::int32_t altitude = 0;
  std::int32_t speed = 0;
  std::int32_t verticalSpeed = 0;
  std::int32_t heading = 0;
  std::int32_t squawk = 0;
  std::optional<double> latitude;  // with longitude: a decoded position
  double longitude = 0.0;
};

// Creates (or finds) the aircraft in the table at the table clock's current time and gives it the state.
inline AirplanePtr addAircraft(IAirplaneController& table, const AircraftState& state) {
  std::int64_t now = table.clock().nowMs();
  AirplanePtr airplane = table.getAirplane(state.icao24, DECODED_FEED_DF, true, true, std::nullopt);
  auto add = [&](std::shared_ptr<ADSBEvent> event) {
    airplane->addEvent(std::move(event), DECODED_FEED_DF, "", nullptr);
  };
  if (state.latitude) {
    add(std::make_shared<GeoEvent>(now, state.altitude, *state.latitude, state.longitude, now, state.heading,
                                   state.speed, state.verticalSpeed));
  }
  add(std::make_shared<AltitudeEvent>(now, state.altitude, AltitudeEvent::UNITS::UNIT_FEET));
  if (state.flight) add(std::make_shared<FlightEvent>(now, *state.flight));
  add(std::make_shared<SpeedEvent>(now, true, state.verticalSpeed, state.speed));
  add(std::make_shared<HeadingEvent>(now, true, state.heading));
  add(std::make_shared<IdentityEvent>(now, state.squawk));
  return airplane;
}

}  // namespace planemux::testing
