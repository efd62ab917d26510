/*
 * Takes GDL90 frames apart so that a test can check them field by field. unframe checks the flags,
 * undoes the escapes and verifies the check sequence; it returns the clear message, or an empty
 * one with the reason. The parsers expect that clear message and reject it only for a wrong length
 * or first byte.
 */
#include "helpers/Gdl90Decoder.h"

namespace planemux::testing {
namespace {

constexpr std::uint8_t FLAG = 0x7E;
constexpr std::uint8_t CONTROL_ESCAPE = 0x7D;

// Expects no bits set above the given width. For 24 bits, 0xFFFFFF becomes 0x7FFFFF after the
// flip, and taking away 0x800000 leaves -1.
std::int32_t signExtend(std::uint32_t value, int bits) {
  std::uint32_t sign = 1u << (bits - 1);
  return static_cast<std::int32_t>((value ^ sign)) - static_cast<std::int32_t>(sign);
}

std::uint32_t big24(std::span<const std::uint8_t> m, std::size_t at) {
  return (std::uint32_t{m[at]} << 16) | (std::uint32_t{m[at + 1]} << 8) | m[at + 2];
}

}  // namespace

std::uint16_t frameCheckSequence(std::span<const std::uint8_t> message) {
  std::uint32_t remainder = 0;
  for (std::uint8_t byte : message) {
    for (int bit = 7; bit >= 0; --bit) {
      // Message bits enter at the low end and no zero bits are appended, so one or two bytes come
      // out unchanged, while 01 00 00 gives 0x1021.
      remainder = (remainder << 1) | ((byte >> bit) & 1u);
      if ((remainder & 0x10000) != 0) remainder ^= 0x11021;
    }
  }
  return static_cast<std::uint16_t>(remainder);
}

Unframed unframe(std::span<const std::uint8_t> frame) {
  // Four bytes are the least: two flags and the two check bytes.
  if (frame.size() < 4 || frame.front() != FLAG || frame.back() != FLAG) return {{}, "no flag at both ends"};
  std::vector<std::uint8_t> clear;
  for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
    if (frame[i] == FLAG) return {{}, "flag inside the frame"};
    if (frame[i] != CONTROL_ESCAPE) {
      clear.push_back(frame[i]);
      continue;
    }
    // The byte after the escape must not be the closing flag.
    if (i + 2 >= frame.size()) return {{}, "escape before the closing flag"};
    // For example, 7D 5E stands for 7E.
    std::uint8_t restored = frame[++i] ^ 0x20;
    if (restored != FLAG && restored != CONTROL_ESCAPE) return {{}, "escape of a byte that needs none"};
    clear.push_back(restored);
  }
  if (clear.size() < 2) return {{}, "shorter than the check sequence"};
  // The check sequence comes low byte first and covers the message after the escapes are undone.
  std::uint16_t sent = static_cast<std::uint16_t>(clear[clear.size() - 2] | (clear[clear.size() - 1] << 8));
  clear.resize(clear.size() - 2);
  if (sent != frameCheckSequence(clear)) return {{}, "check sequence does not match"};
  return {std::move(clear), ""};
}

std::optional<Heartbeat> parseHeartbeat(std::span<const std::uint8_t> message) {
  if (message.size() != 7 || message[0] != 0) return std::nullopt;
  Heartbeat h;
  h.gpsPositionValid = (message[1] & 0x80) != 0;
  h.maintenanceRequired = (message[1] & 0x40) != 0;
  h.addressTalkback = (message[1] & 0x10) != 0;
  h.uatInitialized = (message[1] & 0x01) != 0;
  h.utcOk = (message[2] & 0x01) != 0;
  // The top bit of byte 2 is bit 16 of the time: bytes 2 to 4 of 80 7F 51 give 0x1517F, or 86399.
  h.secondsSinceMidnight = (std::uint32_t{message[2] & 0x80u} << 9) | (std::uint32_t{message[4]} << 8) | message[3];
  h.messageCounts = static_cast<std::uint16_t>((message[5] << 8) | message[6]);
  return h;
}

std::optional<TrafficReport> parseTrafficReport(std::span<const std::uint8_t> m) {
  if (m.size() != 28 || m[0] != 20) return std::nullopt;
  constexpr double LATLON_LSB = 180.0 / (1 << 23);
  TrafficReport r;
  r.alertStatus = m[1] >> 4;
  r.addressType = m[1] & 0xF;
  r.address = big24(m, 2);
  r.latitude = signExtend(big24(m, 5), 24) * LATLON_LSB;
  r.longitude = signExtend(big24(m, 8), 24) * LATLON_LSB;
  std::uint32_t altitude = (std::uint32_t{m[11]} << 4) | (m[12] >> 4);
  // 0xFFF means no altitude and leaves the field empty. A count of 240 gives 5000 feet.
  if (altitude != 0xFFF) r.altitudeFt = static_cast<int>(altitude) * 25 - 1000;
  r.airborne = (m[12] & 0x08) != 0;
  r.extrapolated = (m[12] & 0x04) != 0;
  r.trackType = m[12] & 0x03;
  r.nic = m[13] >> 4;
  r.nacp = m[13] & 0xF;
  std::uint32_t horizontal = (std::uint32_t{m[14]} << 4) | (m[15] >> 4);
  if (horizontal != 0xFFF) r.horizontalVelocityKt = static_cast<int>(horizontal);
  std::uint32_t vertical = (std::uint32_t{m[15] & 0x0Fu} << 8) | m[16];
  // 0x800 means no vertical rate; 0xFFF is -1 and gives -64.
  if (vertical != 0x800) r.verticalVelocityFpm = signExtend(vertical, 12) * 64;
  r.trackDegrees = m[17] * 360.0 / 256.0;
  r.emitterCategory = m[18];
  // Takes all eight characters, padding included.
  r.callsign.assign(m.begin() + 19, m.begin() + 27);
  r.emergencyCode = m[27] >> 4;
  return r;
}

}  // namespace planemux::testing
