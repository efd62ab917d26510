#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace planemux::testing {

// A GDL 90 reader of the tests' own, written from the public interface document and not from
// the program's encoders: the check sequence by bitwise long division instead of a table, the
// fields with the document's resolutions (180 / 2^23 degrees, 25 ft from -1000 ft, 64 ft/min,
// 360 / 256 degrees).

// The message inside one frame: flags at both ends and none between, escapes undone, the
// check sequence (least significant byte first) equal to the message's. `error` says what
// failed; the message is empty then.
struct Unframed {
  std::vector<std::uint8_t> message;
  std::string error;
};
Unframed unframe(std::span<const std::uint8_t> frame);

// The remainder of the message's bits divided by x^16 + x^12 + x^5 + 1.
std::uint16_t frameCheckSequence(std::span<const std::uint8_t> message);

struct Heartbeat {
  bool gpsPositionValid = false;
  bool maintenanceRequired = false;
  bool addressTalkback = false;
  bool uatInitialized = false;
  bool utcOk = false;
  std::uint32_t secondsSinceMidnight = 0;  // 17 bits: bit 16 from status byte 2
  std::uint16_t messageCounts = 0;
};
// None unless it is a 7-byte message of ID 0.
std::optional<Heartbeat> parseHeartbeat(std::span<const std::uint8_t> message);

struct TrafficReport {
  int alertStatus = 0;
  int addressType = 0;
  std::uint32_t address = 0;
  double latitude = 0.0;          // degrees
  double longitude = 0.0;         // degrees
  std::optional<int> altitudeFt;  // none: "invalid or unavailable" (FFF)
  bool airborne = false;
  bool extrapolated = false;
  int trackType = 0;  // 0 not valid, 1 true track angle, 2 magnetic heading, 3 true heading
  int nic = 0;
  int nacp = 0;
  std::optional<int> horizontalVelocityKt;  // none: FFF
  std::optional<int> verticalVelocityFpm;   // none: 800
  double trackDegrees = 0.0;
  int emitterCategory = 0;
  std::string callsign;  // all eight characters
  int emergencyCode = 0;
};
// None unless it is a 28-byte message of ID 20.
std::optional<TrafficReport> parseTrafficReport(std::span<const std::uint8_t> message);

}  // namespace planemux::testing
