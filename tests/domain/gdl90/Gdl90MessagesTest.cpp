#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "domain/gdl90/Crc.h"
#include "domain/gdl90/HeartbeatMessage.h"
#include "domain/gdl90/TrafficReportMessage.h"
#include "helpers/FeedFrames.h"
#include "helpers/Gdl90Decoder.h"
#include "helpers/ManualClock.h"
#include "support/Clock.h"

namespace planemux::gdl90 {
namespace {

using Bytes = Message::Bytes;

// Hexadecimal digits written in groups as the bytes of the document are.
std::string compact(std::string_view spaced) {
  std::string digits;
  for (char c : spaced) {
    // Only spaces are dropped. Letters keep their case, and expected text is compared directly
    // with hexText, so the tables must use capital hex digits.
    if (c != ' ') digits += c;
  }
  return digits;
}

// Here testing is planemux::testing, which holds the byte helpers. GoogleTest's namespace needs
// its leading colons in this file.
Bytes fromHex(std::string_view spaced) { return testing::hexBytes(compact(spaced)); }

struct FrameCase {
  // Becomes part of the test's name, so it must be unique within its table and made of letters,
  // digits or underscores.
  const char* name;
  const char* message;
  const char* frame;
};

class FramingTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramingTest, FramesTheMessageWithItsCheckSequenceFlagsAndEscapes) {
  Bytes message = fromHex(GetParam().message);
  // Kept to show that framing leaves its argument unchanged, since escaping in place would damage
  // a message that the caller wants to use again.
  Bytes original = message;
  EXPECT_EQ(testing::hexText(Crc::prepareMessage(message)), compact(GetParam().frame));
  EXPECT_EQ(message, original);
}

// The check sequence is computed over the unescaped message and appended low byte first, so 34BF
// becomes BF 34. Escaping comes after that and covers both parts: 7E turns into 7D 5E and 7D into
// 7D 5D, the second byte being the original with bit 0x20 flipped. The enclosing flags stay plain.
// An empty message still gets its two check bytes.
INSTANTIATE_TEST_SUITE_P(
    Examples, FramingTest,
    ::testing::Values(
        FrameCase{"HeartbeatAtMidnight", "00 51 01 00 00 00 00", "7E 00 51 01 00 00 00 00 BF 34 7E"},
        FrameCase{"PublishedExampleHeartbeat", "00 81 41 DB D0 08 02", "7E 00 81 41 DB D0 08 02 B3 8B 7E"},
        FrameCase{"EmptyMessage", "", "7E 00 00 7E"},
        // The message 7E has the check sequence 007E: its low byte is escaped as well.
        FrameCase{"FlagInMessageAndCheckSequence", "7E", "7E 7D 5E 7D 5E 00 7E"},
        FrameCase{"EscapeInMessageAndCheckSequence", "7D", "7E 7D 5D 7D 5D 00 7E"},
        // Check sequence 7D7E: both of its bytes are escaped, low byte first.
        FrameCase{"BothCheckSequenceBytesEscaped", "7D 7E", "7E 7D 5D 7D 5E 7D 5E 7D 5D 7E"},
        FrameCase{"NeighboursOfTheSpecialBytesUnchanged", "7C 7F 5E 5D 20", "7E 7C 7F 5E 5D 20 15 53 7E"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(CrcTest, CheckSequenceOfKnownMessages) {
  EXPECT_EQ(Crc::crcCompute(fromHex("00 51 01 00 00 00 00")), 0x34BF);
  // The value is 8BB3, while the frame of the same message in the table above shows B3 8B because
  // the low byte is sent first.
  EXPECT_EQ(Crc::crcCompute(fromHex("00 81 41 DB D0 08 02")), 0x8BB3);
  EXPECT_EQ(Crc::crcCompute(Bytes{}), 0);
}

// The byte table against bitwise long division, and the frame against an independent reader,
// over messages that contain the two special bytes often.
TEST(CrcTest, TableAndFramingAgreeWithAnIndependentReaderOnRandomMessages) {
  // The fixed seed makes the sequence repeatable, so a failing round can be run again.
  std::mt19937 random(20231114);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> value(0, 255);
  for (int round = 0; round < 2000; ++round) {
    // Length 0 is possible, so empty messages are covered too.
    Bytes message(static_cast<std::size_t>(length(random)));
    for (auto& byte : message) {
      int v = value(random);
      // Draws 0 to 39 become 7E and 40 to 79 become 7D; the rest stay as drawn. With the natural
      // 7D and 7E, 82 of the 256 draws need escaping, about a third of the bytes. Evenly spread
      // bytes would give fewer than one in a hundred.
      byte = static_cast<std::uint8_t>(v < 40 ? 0x7E : v < 80 ? 0x7D : v);
    }
    ASSERT_EQ(Crc::crcCompute(message), testing::frameCheckSequence(message));
    testing::Unframed read = testing::unframe(Crc::prepareMessage(message));
    // Checked before the content, so that a framing error is reported with the reader's own text
    // instead of as a mismatch of bytes.
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.message, message);
  }
}

struct HeartbeatCase {
  const char* name;
  std::int64_t nowMs;
  const char* message;
};

// Exactly 19675 days of 86,400,000 ms after the epoch, so the offsets added below are times of
// day.
constexpr std::int64_t MIDNIGHT_2023_11_14 = 1'699'920'000'000;

class HeartbeatTest : public ::testing::TestWithParam<HeartbeatCase> {};

TEST_P(HeartbeatTest, CarriesTheSecondsSinceUtcMidnight) {
  EXPECT_EQ(testing::hexText(HeartbeatMessage::generate(GetParam().nowMs)), compact(GetParam().message));
}

// The seconds take 17 bits. The low 16 go into the fourth and fifth bytes, low byte first, and bit
// 16 becomes the top bit of the third byte. For 45,296,500 ms the half second is dropped and
// 45296, or B0F0, is written as F0 B0. For 86399, or 1517F, the third byte becomes 81, followed by
// 7F 51. One millisecond before the epoch must also give 86399, which plain truncating division
// would turn into 0.
INSTANTIATE_TEST_SUITE_P(
    TimesOfDay, HeartbeatTest,
    ::testing::Values(HeartbeatCase{"AtTheEpoch", 0, "00 51 01 00 00 00 00"},
                      HeartbeatCase{"AtMidnight", MIDNIGHT_2023_11_14, "00 51 01 00 00 00 00"},
                      HeartbeatCase{"AtNoonHalfPast", MIDNIGHT_2023_11_14 + 45'296'500, "00 51 01 F0 B0 00 00"},
                      HeartbeatCase{"LastSecondWithoutBit16", MIDNIGHT_2023_11_14 + 65'535'999, "00 51 01 FF FF 00 00"},
                      HeartbeatCase{"FirstSecondWithBit16", MIDNIGHT_2023_11_14 + 65'536'000, "00 51 81 00 00 00 00"},
                      HeartbeatCase{"AtOneSecondToMidnight", MIDNIGHT_2023_11_14 + 86'399'999, "00 51 81 7F 51 00 00"},
                      HeartbeatCase{"NextMidnight", MIDNIGHT_2023_11_14 + 86'400'000, "00 51 01 00 00 00 00"},
                      HeartbeatCase{"JustBeforeTheEpoch", -1, "00 51 81 7F 51 00 00"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(HeartbeatNowTest, UsesTheCurrentUtcTime) {
  std::int64_t before = systemClock().nowMs() / 1000 % 86400;
  auto heartbeat = testing::parseHeartbeat(HeartbeatMessage::generate());
  std::int64_t after = systemClock().nowMs() / 1000 % 86400;
  ASSERT_TRUE(heartbeat);
  // The two clock readings bracket the generated time. If midnight passes between them, after is
  // smaller than before and the range means nothing, so only the flags are checked.
  if (after >= before) {
    EXPECT_GE(heartbeat->secondsSinceMidnight, before);
    EXPECT_LE(heartbeat->secondsSinceMidnight, after);
  }
  EXPECT_TRUE(heartbeat->utcOk);
  EXPECT_FALSE(heartbeat->gpsPositionValid);
}

// A moving aircraft; each case changes what it tests and reads back the bytes of that field.
Airplane::Snapshot baseAircraft() {
  return Airplane::Snapshot{.icao24 = 0xABCDEF,
                            .flight = "TEST",
                            .altitude = 5000,
                            .speed = 100,
                            .verticalSpeed = 0,
                            .heading = 90,
                            .latitude = 10.0,
                            .longitude = 20.0};
}

struct ReportCase {
  const char* name;
  std::function<void(Airplane::Snapshot&)> change;
  std::size_t firstByte;
  const char* bytes;
};

class TrafficReportFieldTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TrafficReportFieldTest, EncodesTheField) {
  Airplane::Snapshot fields = baseAircraft();
  GetParam().change(fields);
  Bytes report = TrafficReportMessage::generate(fields);
  ASSERT_EQ(report.size(), TrafficReportMessage::LENGTH);
  std::string expected = compact(GetParam().bytes);
  Bytes range(report.begin() + static_cast<std::ptrdiff_t>(GetParam().firstByte),
              report.begin() + static_cast<std::ptrdiff_t>(GetParam().firstByte + expected.size() / 2));
  EXPECT_EQ(testing::hexText(range), expected);
}

constexpr double UNIT = TrafficReportMessage::LATLON_RESOLUTION;

INSTANTIATE_TEST_SUITE_P(
    Fields, TrafficReportFieldTest,
    ::testing::Values(
        ReportCase{"AddressOfSixHexDigits", [](Airplane::Snapshot& f) { f.icao24 = 0x4840D6; }, 2, "48 40 D6"},
        ReportCase{"AddressKeepsItsLow24Bits", [](Airplane::Snapshot& f) { f.icao24 = -1; }, 2, "FF FF FF"},
        ReportCase{"LatitudeNorth45", [](Airplane::Snapshot& f) { f.latitude = 45.0; }, 5, "20 00 00"},
        ReportCase{"LatitudeSouth45", [](Airplane::Snapshot& f) { f.latitude = -45.0; }, 5, "E0 00 00"},
        ReportCase{"LatitudeZero", [](Airplane::Snapshot& f) { f.latitude = 0.0; }, 5, "00 00 00"},
        // 3728321.507 units of the written resolution, 3728321.486 of 180 / 2^23.
        ReportCase{"LatitudeUsesTheWrittenResolution", [](Airplane::Snapshot& f) { f.latitude = 80.0011; }, 5, "38 E3 C2"},
        ReportCase{"HalfAUnitRoundsUp", [](Airplane::Snapshot& f) { f.latitude = 0.5 * UNIT; }, 5, "00 00 01"},
        ReportCase{"MinusHalfAUnitRoundsUpToZero", [](Airplane::Snapshot& f) { f.latitude = -0.5 * UNIT; }, 5, "00 00 00"},
        ReportCase{"LongitudeEast180", [](Airplane::Snapshot& f) { f.longitude = 180.0; }, 8, "80 00 00"},
        ReportCase{"LongitudeWest180", [](Airplane::Snapshot& f) { f.longitude = -180.0; }, 8, "80 00 00"},
        ReportCase{"LongitudeNotANumberGivesZero", [](Airplane::Snapshot& f) { f.longitude = std::nan(""); }, 8, "00 00 00"},
        ReportCase{"AltitudeLowestValid", [](Airplane::Snapshot& f) { f.altitude = -1000; }, 11, "00 09"},
        ReportCase{"AltitudeBelowTheRange", [](Airplane::Snapshot& f) { f.altitude = -1001; }, 11, "FF F9"},
        ReportCase{"AltitudeHighestValid", [](Airplane::Snapshot& f) { f.altitude = 101350; }, 11, "FF E9"},
        ReportCase{"AltitudeAboveTheRange", [](Airplane::Snapshot& f) { f.altitude = 101351; }, 11, "FF F9"},
        ReportCase{"AltitudeDividesTowardZero", [](Airplane::Snapshot& f) { f.altitude = -999; }, 11, "00 19"},
        ReportCase{"AltitudeZeroStationary", [](Airplane::Snapshot& f) { f.altitude = 0; f.speed = 0; }, 11, "02 88"},
        ReportCase{"AltitudeZeroMoving", [](Airplane::Snapshot& f) { f.altitude = 0; f.speed = 1; }, 11, "02 89"},
        ReportCase{"VerticalSpeedMinus64", [](Airplane::Snapshot& f) { f.verticalSpeed = -64; }, 14, "06 4F FF"},
        ReportCase{"VerticalSpeedMinus63", [](Airplane::Snapshot& f) { f.verticalSpeed = -63; }, 14, "06 40 00"},
        ReportCase{"VerticalSpeed640", [](Airplane::Snapshot& f) { f.verticalSpeed = 640; }, 14, "06 40 0A"},
        ReportCase{"VerticalSpeedNotClamped", [](Airplane::Snapshot& f) { f.verticalSpeed = 200000; }, 14, "06 4C 35"},
        ReportCase{"SpeedHighest12Bit", [](Airplane::Snapshot& f) { f.speed = 4095; }, 14, "FF F0 00"},
        ReportCase{"SpeedNotClamped", [](Airplane::Snapshot& f) { f.speed = 4096; }, 14, "00 00 00"},
        ReportCase{"Heading90", [](Airplane::Snapshot& f) { f.heading = 90; }, 17, "40"},
        ReportCase{"Heading359", [](Airplane::Snapshot& f) { f.heading = 359; }, 17, "FF"},
        ReportCase{"Heading360", [](Airplane::Snapshot& f) { f.heading = 360; }, 17, "00"},
        ReportCase{"HeadingTruncated", [](Airplane::Snapshot& f) { f.heading = 1; }, 17, "00"},
        ReportCase{"CallsignPadded", [](Airplane::Snapshot& f) { f.flight = "AB1"; }, 19, "41 42 31 20 20 20 20 20"},
        ReportCase{"CallsignLowerCaseBecomesSpaces", [](Airplane::Snapshot& f) { f.flight = "abcdefgh"; }, 19,
                   "20 20 20 20 20 20 20 20"},
        ReportCase{"CallsignPunctuationBecomesSpaces", [](Airplane::Snapshot& f) { f.flight = "!-#.%/&*"; }, 19,
                   "20 20 20 20 20 20 20 20"},
        ReportCase{"CallsignEmpty", [](Airplane::Snapshot& f) { f.flight = ""; }, 19, "20 20 20 20 20 20 20 20"},
        ReportCase{"CallsignFirstEightCharacters", [](Airplane::Snapshot& f) { f.flight = "KLM1023X9"; }, 19,
                   "4B 4C 4D 31 30 32 33 58"},
        ReportCase{"CallsignMixed", [](Airplane::Snapshot& f) { f.flight = "AB-12 z"; }, 19, "41 42 20 31 32 20 20 20"},
        // "\u00C9" takes two UTF-8 bytes but is one character.
        ReportCase{"CallsignNonAsciiCharacterIsOneSpace", [](Airplane::Snapshot& f) { f.flight = "\xC3\x89" "1234567"; }, 19,
                   "20 31 32 33 34 35 36 37"}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(TrafficReportTest, FixedBytesAndLength) {
  Bytes report = TrafficReportMessage::generate(baseAircraft());
  ASSERT_EQ(report.size(), 28u);
  EXPECT_EQ(report[0], 0x14);   // message ID 20
  EXPECT_EQ(report[1], 0x00);   // no alert, ADS-B with ICAO address
  EXPECT_EQ(report[13], 0xA9);  // NIC 10, NACp 9
  EXPECT_EQ(report[18], 0x00);  // emitter category: no information
  EXPECT_EQ(report[27], 0x00);  // no emergency
}

// The aircraft's own fields, as the table's intake sets them, make the report.
TEST(TrafficReportTest, MadeFromTheAircraftsFields) {
  constexpr std::int64_t T0 = 1'700'000'000'000;
  // The clock stands at the same instant that the events carry, so the test does not depend on
  // when it runs.
  testing::ManualClock clock(T0);
  auto airplane = std::make_shared<Airplane>(0x4840D6, std::nullopt, false, clock);
  // Hands over an event with the remaining arguments held constant, so the calls below differ only
  // in the event.
  auto add = [&](std::shared_ptr<ADSBEvent> event) { airplane->addEvent(std::move(event), 17, "", nullptr); };
  add(std::make_shared<FlightEvent>(T0, "KLM1023"));
  add(std::make_shared<AltitudeEvent>(T0, 35000, AltitudeEvent::UNITS::UNIT_FEET));
  add(std::make_shared<SpeedEvent>(T0, true, -64.0, 450.5));
  add(std::make_shared<HeadingEvent>(T0, true, 90.7));
  add(std::make_shared<GeoEvent>(T0, 35000, 52.2572, 3.91937, T0, 90, 450, -64));

  // Altitude 35000 / 25 + 40 = 1440 gives 5A0, followed by 9 for a moving aircraft. Speed 450.5 is
  // cut to 450, or 1C2, and -64 / 64 = -1 fills the next 12 bits with FFF. Heading 90.7 gives 40,
  // the same byte as 90. The seven-character callsign is padded with one space, 20, before the
  // final byte.
  EXPECT_EQ(testing::hexText(TrafficReportMessage::generate(*airplane)),
            compact("14 00 48 40 D6 25 29 22 02 C9 80 5A 09 A9 1C 2F FF 40 00 4B 4C 4D 31 30 32 33 20 00"));
}

}  // namespace
}  // namespace planemux::gdl90
