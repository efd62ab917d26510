/*
 * Gives the posting-output tests a small complete setting: a table fed from two aircraft rows and
 * one airport row, a clock the test moves, and an HTTP client that records requests. The helpers
 * add events stamped with the clock's current time, so a test ages an aircraft by moving the clock
 * after calling them. Outputs under test are then built on the table and the client.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/RecordingHttpClient.h"
#include "support/StatManager.h"

namespace planemux::testing {

// The aircraft table of the posting-output tests: two aircraft the reference table knows.
inline constexpr const char* POSTING_AIRCRAFTS =
    "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n"
    "2,Airbus,A320,1234,40621D,1,G-EUUA,A320,British Airways,BAW,2001,0\n";
inline constexpr const char* POSTING_AIRPORTS =
    "1,\"Schiphol\",\"Amsterdam\",\"NL\",\"AMS\",\"EHAM\",52.308601,4.76389,-11,\\N,\"U\"\n";
inline constexpr std::int32_t KNOWN_A = 0x4840D6;
inline constexpr std::int32_t KNOWN_B = 0x40621D;
// Has no row in POSTING_AIRCRAFTS, unlike the two above, whose hex addresses stand in its fifth
// column.
inline constexpr std::int32_t UNKNOWN = 0xABCDEF;

// A manual clock, the table on it, a recording HTTP client and the console.
class PostingTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so anything printed while the table loads is dropped.
  PostingTest() { console.clear(); }

  AirplanePtr aircraft(std::int32_t icao24) { return table.getAirplane(icao24, 17, true, true, std::nullopt); }
  // An airborne aircraft at a position, heard now.
  AirplanePtr positioned(std::int32_t icao24, std::int32_t altitude = 35000, double lat = 52.0, double lon = 4.5) {
    AirplanePtr a = aircraft(icao24);
    const std::int64_t now = clock.nowMs();
    a->addEvent(std::make_shared<AltitudeEvent>(now, altitude, AltitudeEvent::UNITS::UNIT_FEET), 17, "", nullptr);
    a->addEvent(std::make_shared<GeoEvent>(now, altitude, lat, lon, now, 0, 400, 0), DECODED_FEED_DF, "", nullptr);
    return a;
  }
  void callsign(const AirplanePtr& a, const std::string& flight) {
    a->addEvent(std::make_shared<FlightEvent>(clock.nowMs(), flight), 17, "", nullptr);
  }
  void squawk(const AirplanePtr& a, std::int32_t code) {
    a->addEvent(std::make_shared<IdentityEvent>(clock.nowMs(), code), 5, "", nullptr);
  }
  void climb(const AirplanePtr& a, double feetPerMinute) {
    a->addEvent(std::make_shared<SpeedEvent>(clock.nowMs(), true, feetPerMinute, 400.0), 17, "", nullptr);
  }
  // Moves the clock and keeps the given aircraft recent.
  template <typename... Aircraft>
  void advance(std::int64_t ms, const Aircraft&... keep) {
    // The clock moves first, so Touch() marks the kept aircraft at the new time while the others
    // age by ms.
    clock.advance(ms);
    (keep->Touch(), ...);
  }

  // Declaration order matters: stats and table are built from members above them, and destruction
  // runs in reverse.
  ManualClock clock;
  StatManager stats{clock};
  ConsoleCapture console;
  AirplaneController table{clock, stats, POSTING_AIRCRAFTS, POSTING_AIRPORTS};
  RecordingHttpClient http;
};

}  // namespace planemux::testing
