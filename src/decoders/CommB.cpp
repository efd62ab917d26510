#include "decoders/CommB.h"

#include "domain/Events.h"

namespace planemux::modes {
namespace {

// The MB needs m[4] to m[10].
constexpr std::size_t MB_END = 11;

std::int64_t at(std::span<const std::int32_t> m, std::size_t i) { return static_cast<std::uint32_t>(m[i]); }

// A sign bit makes the magnitude two's complement over `width` bits.
std::int64_t signedValue(bool negative, std::int64_t magnitude, int width) {
  return negative ? magnitude - (std::int64_t{1} << width) : magnitude;
}

}  // namespace

std::optional<VerticalIntentionEvent> IsBDS40(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < MB_END) return std::nullopt;
  const std::int64_t m4 = at(m, 4), m5 = at(m, 5), m6 = at(m, 6), m7 = at(m, 7), m8 = at(m, 8), m9 = at(m, 9),
                     m10 = at(m, 10);

  // MB 40, 41-47, 52-53: reserved.
  if ((m8 & 0x01) || (m9 & 0xFE) || (m10 & 0x18)) return std::nullopt;

  std::int64_t mcpAltitude = 0;  // MB 1 status, 2-13 MCP/FCU selected altitude in 16 ft
  if (m4 & 0x80) {
    const std::int64_t value = ((m4 & 0x7F) << 5) | (m5 >> 3);
    if (value == 0) return std::nullopt;
    mcpAltitude = value * 16;
  }
  std::int64_t fmsAltitude = 0;  // MB 14 status, 15-26 FMS selected altitude in 16 ft
  if (m5 & 0x04) {
    const std::int64_t value = ((m5 & 3) << 10) | (m6 << 2) | (m7 >> 6);
    if (value * 16 >= 65521 || value == 0) return std::nullopt;
    fmsAltitude = value * 16;
  }
  float pressure = 0.0f;  // MB 27 status, 28-39 barometric pressure setting minus 800 mb, in 0.1 mb
  if (m7 & 0x20) {
    const float above800 = static_cast<float>(((m7 & 0x1F) << 7) | (m8 >> 1)) / 10.0f;
    if (above800 > 410.0f || above800 == 0.0f) return std::nullopt;
    pressure = above800 + 800.0f;
  }
  bool vnav = false, altHold = false, approach = false;  // MB 48 status, 49-51 modes
  if (m9 & 0x01) {
    vnav = m10 & 0x80;
    altHold = m10 & 0x40;
    approach = m10 & 0x20;
  }
  std::int64_t targetSource = 0;  // MB 54 status, 55-56 target altitude source
  if (m10 & 0x04) {
    targetSource = m10 & 0x03;
    if (targetSource == 0) return std::nullopt;
  }

  if (pressure == 0.0f || (mcpAltitude == 0 && fmsAltitude == 0)) return std::nullopt;
  return VerticalIntentionEvent(nowMs, pressure, static_cast<std::int32_t>(mcpAltitude),
                                static_cast<std::int32_t>(fmsAltitude), static_cast<std::int32_t>(targetSource), vnav,
                                altHold, approach);
}

std::optional<TrackTurnReport> IsBDS50(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < MB_END) return std::nullopt;
  const std::int64_t m4 = at(m, 4), m5 = at(m, 5), m6 = at(m, 6), m7 = at(m, 7), m8 = at(m, 8), m9 = at(m, 9),
                     m10 = at(m, 10);

  float rollAngle = 0.0f;  // MB 1 status, 2 sign, 3-11 roll angle in 45/256 degrees
  if (m4 & 0x80) {
    const std::int64_t value = signedValue(m4 & 0x40, ((m4 & 0x3F) << 3) | (m5 >> 5), 9);
    if (value == 0) return std::nullopt;
    rollAngle = static_cast<float>(value) * 45.0f / 256.0f;
  }
  float trackAngle = 0.0f;  // MB 12 status, 13 sign, 14-23 true track angle in 90/512 degrees
  if (m5 & 0x10) {
    const std::int64_t value = signedValue(m5 & 0x08, ((m5 & 7) << 7) | (m6 >> 1), 10);
    if (value == 0) return std::nullopt;
    trackAngle = static_cast<float>(value) * 90.0f / 512.0f;
  }
  std::int64_t groundSpeed = 0;  // MB 24 status, 25-34 ground speed in 2 kt
  if (m6 & 0x01) {
    groundSpeed = ((m7 << 2) | (m8 >> 6)) * 2;
    if (groundSpeed >= 601) return std::nullopt;
  }
  float trackAngleRate = 0.0f;  // MB 35 status, 36 sign, 37-45 track angle rate in 8/256 degrees/s
  if (m8 & 0x20) {
    const std::int64_t value = signedValue(m8 & 0x10, ((m8 & 0x0F) << 5) | (m9 >> 3), 9);
    if (value == 0) return std::nullopt;
    trackAngleRate = static_cast<float>(value) * 8.0f / 256.0f;
  }
  std::int64_t trueSpeed = 0;  // MB 46 status, 47-56 true airspeed in 2 kt
  if (m9 & 0x04) {
    trueSpeed = (((m9 & 3) << 8) | m10) * 2;
    if (trueSpeed >= 501) return std::nullopt;
  }

  if (groundSpeed == 0 || trueSpeed == 0 || rollAngle == 0.0f) return std::nullopt;
  if (rollAngle < -50.0f || rollAngle > 50.0f) return std::nullopt;
  if (trueSpeed < groundSpeed / 2 || groundSpeed * 2 < trueSpeed) return std::nullopt;
  return TrackTurnReport(nowMs, rollAngle, trackAngle, trackAngleRate, static_cast<std::int32_t>(groundSpeed),
                         static_cast<std::int32_t>(trueSpeed));
}

std::optional<HeadingSpeedReport> IsBDS60(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < MB_END) return std::nullopt;
  const std::int64_t m4 = at(m, 4), m5 = at(m, 5), m6 = at(m, 6), m7 = at(m, 7), m8 = at(m, 8), m9 = at(m, 9),
                     m10 = at(m, 10);

  float magneticHeading = 0.0f;  // MB 1 status, 2 sign, 3-12 magnetic heading in 90/512 degrees
  if (m4 & 0x80) {
    const std::int64_t value = signedValue(m4 & 0x40, ((m4 & 0x3F) << 4) | (m5 >> 4), 10);
    if (value == 0) return std::nullopt;
    magneticHeading = static_cast<float>(value) * 90.0f / 512.0f;
  }
  std::int64_t indicatedAirspeed = 0;  // MB 13 status, 14-23 indicated airspeed in kt
  if (m5 & 0x08) indicatedAirspeed = ((m5 & 7) << 7) | (m6 >> 1);
  float machNumber = 0.0f;  // MB 24 status, 25-34 Mach number in 0.004
  if (m6 & 0x01) machNumber = static_cast<float>((m7 << 2) | (m8 >> 6)) * 0.004f;
  std::int64_t barometricRate = 0;  // MB 35 status, 36 sign, 37-45 barometric altitude rate in 32 ft/min
  if (m8 & 0x20) {
    const std::int64_t value = signedValue(m8 & 0x10, ((m8 & 0x0F) << 5) | (m9 >> 3), 9);
    if (value == 0) return std::nullopt;
    barometricRate = value * 32;
  }
  std::int64_t inertialRate = 0;  // MB 46 status, 47 sign, 48-56 inertial vertical rate in 32 ft/min
  if (m9 & 0x04) {
    const std::int64_t value = signedValue(m9 & 0x02, ((m9 & 1) << 8) | m10, 9);
    if (value == 0) return std::nullopt;
    inertialRate = value * 32;
  }

  if (indicatedAirspeed < 80 || indicatedAirspeed > 500) return std::nullopt;
  if (static_cast<double>(machNumber) < 0.1 || machNumber > 1.0f) return std::nullopt;
  if (barometricRate < -6000 || barometricRate > 6000) return std::nullopt;
  if (inertialRate < -6000 || inertialRate > 6000) return std::nullopt;
  return HeadingSpeedReport(nowMs, magneticHeading, machNumber, static_cast<std::int32_t>(indicatedAirspeed),
                            static_cast<std::int32_t>(barometricRate), static_cast<std::int32_t>(inertialRate));
}

}  // namespace planemux::modes
