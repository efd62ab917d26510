#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "domain/Airplane.h"
#include "domain/gdl90/Crc.h"
#include "domain/gdl90/TrafficReportMessage.h"
#include "helpers/FeedFrames.h"
#include "helpers/Gdl90Decoder.h"

// The examples of the public GDL 90 interface document, read by the tests' own reader and
// compared with what the program encodes.
namespace planemux::testing {
namespace {

using gdl90::TrafficReportMessage;

// The document's example traffic report: N825V (address AB4549) at 44.90708 N, 122.99488 W,
// 5000 ft, airborne, NIC 10 and NACp 9, 123 kt, climbing 64 ft/min, track 45 degrees, emitter
// category 1 (light), no emergency.
const Bytes PUBLISHED_REPORT = hexBytes(
    "1400AB45491FEF15A889780F09A907B00120014E38323556202020"
    "00");
// The document's example heartbeat and its frame.
const Bytes PUBLISHED_HEARTBEAT_FRAME = hexBytes("7E008141DBD00802B38B7E");

std::uint32_t field24(const Bytes& message, std::size_t at) {
  return (std::uint32_t{message[at]} << 16) | (std::uint32_t{message[at + 1]} << 8) | message[at + 2];
}

TEST(PublishedExamplesTest, ReaderReadsTheExampleTrafficReport) {
  auto report = parseTrafficReport(PUBLISHED_REPORT);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->alertStatus, 0);
  EXPECT_EQ(report->addressType, 0);
  EXPECT_EQ(report->address, 0xAB4549u);
  EXPECT_NEAR(report->latitude, 44.90708, 180.0 / (1 << 23));
  EXPECT_NEAR(report->longitude, -122.99488, 180.0 / (1 << 23));
  EXPECT_EQ(report->altitudeFt, 5000);
  EXPECT_TRUE(report->airborne);
  EXPECT_FALSE(report->extrapolated);
  EXPECT_EQ(report->trackType, 1);
  EXPECT_EQ(report->nic, 10);
  EXPECT_EQ(report->nacp, 9);
  EXPECT_EQ(report->horizontalVelocityKt, 123);
  EXPECT_EQ(report->verticalVelocityFpm, 64);
  EXPECT_DOUBLE_EQ(report->trackDegrees, 45.0);
  EXPECT_EQ(report->emitterCategory, 1);
  EXPECT_EQ(report->callsign, "N825V   ");
  EXPECT_EQ(report->emergencyCode, 0);
}

TEST(PublishedExamplesTest, ReaderReadsTheExampleHeartbeatFrame) {
  Unframed read = unframe(PUBLISHED_HEARTBEAT_FRAME);
  ASSERT_EQ(read.error, "");
  auto heartbeat = parseHeartbeat(read.message);
  ASSERT_TRUE(heartbeat);
  EXPECT_TRUE(heartbeat->gpsPositionValid);
  EXPECT_TRUE(heartbeat->uatInitialized);
  EXPECT_TRUE(heartbeat->utcOk);
  EXPECT_EQ(heartbeat->secondsSinceMidnight, 0xD0DBu);
  EXPECT_EQ(heartbeat->messageCounts, 0x0802);
}

struct DamagedFrame {
  const char* name;
  const char* hex;
};

class DamagedFrameTest : public ::testing::TestWithParam<DamagedFrame> {};

TEST_P(DamagedFrameTest, ReaderRejectsTheFrame) { EXPECT_NE(unframe(hexBytes(GetParam().hex)).error, ""); }

INSTANTIATE_TEST_SUITE_P(Frames, DamagedFrameTest,
                         ::testing::Values(DamagedFrame{"OneBitFlipped", "7E008141DBD00803B38B7E"},
                                           DamagedFrame{"CheckSequenceBytesSwapped", "7E008141DBD008028BB37E"},
                                           DamagedFrame{"NoClosingFlag", "7E008141DBD00802B38B"},
                                           DamagedFrame{"FlagInside", "7E00817E41DBD00802B38B7E"},
                                           DamagedFrame{"EscapeOfAPlainByte", "7E7D20008141DBD00802B38B7E"},
                                           DamagedFrame{"EscapeBeforeTheClosingFlag", "7E008141DBD00802B38B7D7E"}),
                         [](const auto& named) { return std::string(named.param.name); });

// The aircraft of the published traffic report.
Airplane::Snapshot exampleAircraft() {
  return {.icao24 = 0xAB4549,
          .flight = "N825V",
          .altitude = 5000,
          .speed = 123,
          .verticalSpeed = 64,
          .heading = 45,
          .latitude = 44.90708,
          .longitude = -122.99488};
}

// Our report of the same aircraft equals the published one but for what our encoding chooses
// differently: latitude and longitude are rounded to the nearest unit where the example cut them
// toward zero (one unit apart at most), and the emitter category is "no information".
TEST(PublishedExamplesTest, OurReportOfTheExampleAircraftMatchesThePublishedOne) {
  Bytes ours = TrafficReportMessage::generate(exampleAircraft());
  ASSERT_EQ(ours.size(), PUBLISHED_REPORT.size());

  EXPECT_EQ(hexText(Bytes(ours.begin(), ours.begin() + 5)), "1400AB4549");  // ID, alert, address
  auto units = [](std::uint32_t raw) { return raw >= 0x800000 ? static_cast<int>(raw) - 0x1000000 : int(raw); };
  EXPECT_LE(std::abs(units(field24(ours, 5)) - units(field24(PUBLISHED_REPORT, 5))), 1);
  EXPECT_LE(std::abs(units(field24(ours, 8)) - units(field24(PUBLISHED_REPORT, 8))), 1);
  EXPECT_EQ(hexText(Bytes(ours.begin() + 11, ours.begin() + 13)), "0F09");    // altitude, airborne, true track
  EXPECT_EQ(ours[13], 0xA9);                                                  // NIC, NACp
  EXPECT_EQ(hexText(Bytes(ours.begin() + 14, ours.begin() + 17)), "07B001");  // velocities
  EXPECT_EQ(ours[17], 0x20);                                                  // track
  EXPECT_EQ(ours[18], 0x00);
  EXPECT_EQ(PUBLISHED_REPORT[18], 0x01);
  EXPECT_EQ(hexText(Bytes(ours.begin() + 19, ours.end())),
            hexText(Bytes(PUBLISHED_REPORT.begin() + 19, PUBLISHED_REPORT.end())));
}

// Every report the program frames reads back, through the tests' reader, as the aircraft's
// values to within the resolution of each field.
TEST(PublishedExamplesTest, FramedReportsReadBackAsTheAircraftsValues) {
  const std::vector<Airplane::Snapshot> aircraft{
      exampleAircraft(),
      {.icao24 = 0x4840D6,
       .flight = "KLM1023",
       .altitude = 35000,
       .speed = 450,
       .verticalSpeed = -1280,
       .heading = 271,
       .latitude = 52.2572,
       .longitude = 3.91937},
      {.icao24 = 0x7C0001,
       .flight = "QFA1",
       .altitude = -1000,
       .speed = 0,
       .verticalSpeed = 0,
       .heading = 0,
       .latitude = -33.9461,
       .longitude = 151.1772},
      {.icao24 = 0x000001,
       .flight = "",
       .altitude = 101350,
       .speed = 4094,
       .verticalSpeed = 6400,
       .heading = 359,
       .latitude = -89.99,
       .longitude = -179.99},
  };
  for (const auto& a : aircraft) {
    SCOPED_TRACE(a.flight);
    Unframed read = unframe(gdl90::Crc::prepareMessage(TrafficReportMessage::generate(a)));
    ASSERT_EQ(read.error, "");
    auto report = parseTrafficReport(read.message);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->address, static_cast<std::uint32_t>(a.icao24));
    EXPECT_NEAR(report->latitude, a.latitude, 180.0 / (1 << 23));
    EXPECT_NEAR(report->longitude, a.longitude, 180.0 / (1 << 23));
    ASSERT_TRUE(report->altitudeFt);
    EXPECT_NEAR(*report->altitudeFt, a.altitude, 25);
    EXPECT_EQ(report->horizontalVelocityKt, a.speed);
    EXPECT_EQ(report->verticalVelocityFpm, a.verticalSpeed / 64 * 64);
    EXPECT_NEAR(report->trackDegrees, a.heading, 360.0 / 256);
    EXPECT_EQ(report->trackType, a.speed >= 1 ? 1 : 0);
    EXPECT_TRUE(report->airborne);
    std::string callsign = a.flight;
    callsign.resize(8, ' ');
    EXPECT_EQ(report->callsign, callsign);
  }
}

}  // namespace
}  // namespace planemux::testing
