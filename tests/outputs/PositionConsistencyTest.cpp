/*
 * Checks that no output can pair the latitude of one position with the longitude of another while
 * the aircraft is being updated. A writer thread moves one aircraft through the table's own entry,
 * and the test thread reads it through one of the READERS until the writer sets a flag. Both
 * threads share that single Airplane, and the clock stands still throughout. Since latitude and
 * longitude start equal and grow by the same offset, a mixed pair shows up as a gap between the
 * two.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "domain/gdl90/TrafficReportMessage.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"
#include "outputs/KmlHandlers.h"
#include "outputs/SmartWatchOutput.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::CaseName;
using testing::ManualClock;

// The writer moves the aircraft north-east in equal steps along latitude - START_LAT ==
// longitude - START_LON; a latitude of one step with the longitude of another lies a whole step
// off that line, far beyond the rounding of any output.
constexpr double START_LAT = -60.0;
// Equal to START_LAT, so both coordinates hold the same number at each step and an output that
// rounds them alike adds no gap of its own.
constexpr double START_LON = -60.0;
constexpr double STEP_DEGREES = 1e-4;
// 1,200,000 steps of 0.0001 degrees cover 120 degrees, from -60 to 60, so the coordinates change
// sign on the way and stay in the valid latitude range.
constexpr int STEPS = 1'200'000;
constexpr double TOLERANCE_DEGREES = STEP_DEGREES / 4;
constexpr std::int32_t ICAO24 = 0x4840D6;

struct Reported {
  double latitude;
  double longitude;
};

// The reader is a plain function pointer, so the lambdas in READERS cannot capture; whatever they
// need has to come in through the two parameters.
struct ReaderCase {
  const char* name;
  // What one read by the output reports of the aircraft; none when it reports nothing.
  std::optional<Reported> (*read)(const Airplane& airplane, const AppleHandler& watch);
};

// Joins three bytes, highest first, into a two's complement number. Bit 23 is the sign: FF FF FF
// is 16777215, less 16777216 gives -1. Without the subtraction the southern and western half of
// the path would decode as large positive degrees.
double signed24(const std::uint8_t* bytes) {
  std::int32_t value = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
  if (value & 0x800000) value -= 0x1000000;
  return value * gdl90::TrafficReportMessage::LATLON_RESOLUTION;
}

const ReaderCase READERS[] = {
    {"KmlPlacemark",
     [](const Airplane& airplane, const AppleHandler&) -> std::optional<Reported> {
       // One snapshot supplies both coordinates; two separate reads here could straddle a write
       // and fail the test by themselves.
       KmlAircraft aircraft = airplane.snapshot();
       return Reported{aircraft.latitude, aircraft.longitude};
     }},
    {"Gdl90TrafficReport",
     [](const Airplane& airplane, const AppleHandler&) -> std::optional<Reported> {
       // Latitude occupies bytes 5 to 7 and longitude bytes 8 to 10, both taken from one generated
       // message.
       auto bytes = gdl90::TrafficReportMessage::generate(airplane);
       return Reported{signed24(&bytes[5]), signed24(&bytes[8])};
     }},
    {"SmartWatchLine",
     [](const Airplane&, const AppleHandler& watch) -> std::optional<Reported> {
       HttpServerRequest request;
       request.target = "/a";
       const std::string body = watch.handle(request).body;
       // The line starts address, latitude, longitude, divided by bars. A body without a bar lists
       // no aircraft and counts as no read. The last stod gets the whole rest of the line and
       // stops at the bar after the longitude.
       const std::size_t first = body.find('|');
       if (first == std::string::npos) return std::nullopt;
       const std::size_t second = body.find('|', first + 1);
       return Reported{std::stod(body.substr(first + 1, second - first - 1)), std::stod(body.substr(second + 1))};
     }},
    {"PositionPair",
     [](const Airplane& airplane, const AppleHandler&) -> std::optional<Reported> {
       const Airplane::Position position = airplane.position();
       return Reported{position.latitude, position.longitude};
     }},
};

class PositionConsistencyTest : public ::testing::TestWithParam<ReaderCase> {
 protected:
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  AppleHandler watch{table, clock};
};

TEST_P(PositionConsistencyTest, EveryReportedPositionLiesOnTheWritersLine) {
  AirplanePtr airplane = table.getAirplane(ICAO24, 17, true, true, std::nullopt);
  const std::int64_t start = clock.nowMs();
  // The altitude and a first position on the line go in before the writer starts, so the earliest
  // reads already have something valid to report.
  airplane->addEvent(std::make_shared<AltitudeEvent>(start, 35000, AltitudeEvent::UNITS::UNIT_FEET), 17, "", nullptr);
  airplane->addEvent(GeoEvent(start, 35000, START_LAT, START_LON, start, 45, 400, 0), DECODED_FEED_DF, "", nullptr);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int step = 1; step <= STEPS; ++step) {
      const double offset = step * STEP_DEGREES;
      airplane->addEvent(GeoEvent(start, 35000, START_LAT + offset, START_LON + offset, start + step, 45, 400, 0),
                         DECODED_FEED_DF, "", nullptr);
    }
    done.store(true);
  });

  std::int64_t reads = 0;
  std::int64_t offTheLine = 0;
  std::optional<Reported> firstOff;
  // Until the join below, nothing may leave the function early: destroying a thread that is still
  // joinable terminates the process. That is why failures are only counted here and checked
  // afterwards.
  while (!done.load()) {
    const std::optional<Reported> reported = GetParam().read(*airplane, watch);
    if (!reported) continue;
    ++reads;
    // Zero on the line. Latitude from step 8 with longitude from step 7 gives 0.0008 - 0.0007 =
    // 0.0001, four times the tolerance.
    const double gap = (reported->latitude - START_LAT) - (reported->longitude - START_LON);
    if (std::fabs(gap) > TOLERANCE_DEGREES) {
      ++offTheLine;
      if (!firstOff) firstOff = reported;
    }
  }
  writer.join();

  // Guards against a pass in which the writer finished before a single position was read.
  EXPECT_GT(reads, 0);
  // The message is evaluated only when the comparison fails, and then firstOff has been set, so
  // dereferencing it is valid.
  EXPECT_EQ(offTheLine, 0) << "of " << reads << " reads, the first at " << firstOff->latitude << ", "
                           << firstOff->longitude;
  // Had the aircraft refused the moves, each read would have returned the starting point and
  // looked consistent. Ending at 60 shows the writer's last position was really stored.
  const Airplane::Position last = airplane->position();
  EXPECT_NEAR(last.latitude, START_LAT + STEPS * STEP_DEGREES, 1e-9) << "the writer's positions were all taken";
}

INSTANTIATE_TEST_SUITE_P(Readers, PositionConsistencyTest, ::testing::ValuesIn(READERS), CaseName{});

}  // namespace
}  // namespace planemux
