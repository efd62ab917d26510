#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "interfaces/IAirplaneController.h"
#include "support/Clock.h"

namespace planemux::testing {

// Adds the `index`th of a crowd of aircraft as a well-heard feed leaves them at the table clock's
// time: callsign, squawk, a track of decoded positions over the last 35 s, speed and heading, and
// the Comm-B reports (the heading report on two aircraft in three), each aircraft with values of
// its own. Its app document without track is about 720 bytes.
inline AirplanePtr addWellHeardAircraft(IAirplaneController& table, int index) {
  static constexpr const char* AIRLINES[] = {"KLM", "DLH", "BAW", "AFR", "EZY", "RYR", "UAE", "SAS"};
  constexpr int TRACK_POINTS = 8;
  constexpr std::int64_t TRACK_STEP_MS = 5000;
  const int i = index;
  const std::int64_t now = table.clock().nowMs();
  AirplanePtr airplane = table.getAirplane(0x400000 + i * 37, 17, true, true, std::nullopt);
  auto add = [&](std::shared_ptr<ADSBEvent> event, std::int32_t df) {
    airplane->addEvent(std::move(event), df, "", nullptr);
  };
  const std::int32_t altitude = 2000 + (i * 137) % 37000;
  const std::int32_t heading = (i * 47) % 360;
  const std::int32_t speed = 180 + (i * 13) % 300;
  const std::int32_t vspeed = (i % 5 - 2) * 640;
  const double latitude = 48.0 + (i % 97) * 0.0731 + i * 1.3e-5;
  const double longitude = 1.5 + (i / 97) * 0.4117 + i * 2.9e-5;
  for (int k = 0; k < TRACK_POINTS; ++k) {
    std::int64_t at = now - (TRACK_POINTS - 1 - k) * TRACK_STEP_MS;
    add(std::make_shared<GeoEvent>(at, altitude + k * vspeed / 12, latitude + k * 0.00917, longitude + k * 0.01309, at,
                                   heading, speed, vspeed),
        DECODED_FEED_DF);
  }
  add(std::make_shared<FlightEvent>(now, AIRLINES[i % 8] + std::to_string(100 + (i * 7) % 9000)), 17);
  const int code = (i * 611) % 4096;  // four octal digits, written as the decimal number they read as
  add(std::make_shared<IdentityEvent>(now, code / 512 * 1000 + code / 64 % 8 * 100 + code / 8 % 8 * 10 + code % 8), 5);
  add(std::make_shared<AltitudeEvent>(now, altitude, AltitudeEvent::UNITS::UNIT_FEET), 17);
  add(std::make_shared<SpeedEvent>(now, true, vspeed, speed + 0.5), 17);
  add(std::make_shared<HeadingEvent>(now, true, heading + 0.25), 17);
  const float wobble = static_cast<float>(i % 9);
  add(std::make_shared<VerticalIntentionEvent>(now, 1013.25f, altitude + 1000, altitude + 1000, 3, true, false, false),
      20);
  add(std::make_shared<TrackTurnReport>(now, 0.7f + wobble * 0.35f, heading + 0.703125f, 0.03125f * wobble, speed,
                                        speed + 21),
      20);
  if (i % 3 != 0) {
    add(std::make_shared<HeadingSpeedReport>(now, heading + 1.40625f, 0.5f + wobble * 0.028f, speed - 30,
                                             640 + i % 7 * 32, 608 + i % 5 * 32),
        21);
  }
  return airplane;
}

}  // namespace planemux::testing
