#include "decoders/ModeSFields.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "domain/Events.h"

namespace planemux::modes {
namespace {

// Field arithmetic runs unsigned so that no frame value can make a shift or a sum undefined.
std::uint32_t at(std::span<const std::int32_t> m, std::size_t i) { return static_cast<std::uint32_t>(m[i]); }

// Gillham altitude of a 13-bit field, in feet; codes below -1200 ft and invalid codes give 0.
std::int32_t gillhamFeet(std::uint32_t field13) {
  std::int32_t hundreds = ModeAToModeC(decodeID13Field(static_cast<std::int32_t>(field13 & 0x1FFF)));
  if (hundreds < -12) hundreds = 0;
  return hundreds * 100;
}

// 25-ft altitude code N (Q bit set).
std::int32_t quarterFeet(std::int64_t n) { return static_cast<std::int32_t>(n * 25 - 1000); }

// ADS-B identification alphabet: 1-26 letters, 32 space, 48-57 digits, the rest unassigned.
constexpr std::array<char, 64> CALLSIGN_ALPHABET = [] {
  std::array<char, 64> alphabet{};
  for (std::size_t code = 0; code < 64; ++code) {
    if (code >= 1 && code <= 26)
      alphabet[code] = static_cast<char>('A' + code - 1);
    else if (code >= 48 && code <= 57)
      alphabet[code] = static_cast<char>('0' + code - 48);
    else
      alphabet[code] = ' ';  // the space itself, and unassigned codes shown as spaces
  }
  return alphabet;
}();

// An ADS-B velocity component: v >= 1 means v - 1 in units of the subtype (0 means no
// information and is screened out by the caller).
std::int64_t velocityComponent(std::uint32_t raw) { return std::int64_t{raw} - 1; }

}  // namespace

std::optional<AltitudeEvent> getAltitudeEvent(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < 4) return std::nullopt;
  const std::uint32_t m2 = at(m, 2), m3 = at(m, 3);
  if (m3 & 0x40) return AltitudeEvent(nowMs, 0, AltitudeEvent::UNITS::UNIT_METERS);  // M bit
  std::int32_t feet;
  if (m3 & 0x10) {  // Q bit: 25-ft steps, the M and Q bits left out of N
    const std::uint32_t n = ((m2 & 0x1F) << 6) | ((m3 & 0x80) >> 2) | ((m3 & 0x20) >> 1) | (m3 & 0x0F);
    feet = quarterFeet(n);
  } else {
    feet = gillhamFeet(m2 * 256 + m3);
  }
  return AltitudeEvent(nowMs, feet, AltitudeEvent::UNITS::UNIT_FEET);
}

std::optional<AltitudeEvent> getAltitudeEvent2(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < 7) return std::nullopt;
  const std::uint32_t m5 = at(m, 5), m6 = at(m, 6);
  std::int32_t feet;
  if (m5 & 1) {  // Q bit
    feet = quarterFeet((std::int64_t{m5 >> 1} << 4) | ((m6 & 0xF0) >> 4));
  } else {
    // The 12-bit field lacks the M bit: put a zero back between A4 and B1.
    const std::uint32_t field12 = ((m5 << 4) | (m6 >> 4)) & 0xFFF;
    feet = gillhamFeet(((field12 & 0xFC0) << 1) | (field12 & 0x3F));
  }
  return AltitudeEvent(nowMs, feet, AltitudeEvent::UNITS::UNIT_FEET);
}

std::int32_t decodeID13Field(std::int32_t field) {
  // Field bits 12..0: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
  static constexpr std::array<std::uint32_t, 13> LAYOUT = {
      0x0004, 0x0400, 0x0002, 0x0200, 0x0001, 0x0100, 0,  // bits 0..6: D4 B4 D2 B2 D1 B1 X
      0x4000, 0x0040, 0x2000, 0x0020, 0x1000, 0x0010,     // bits 7..12: A4 C4 A2 C2 A1 C1
  };
  const auto bits = static_cast<std::uint32_t>(field);
  std::uint32_t gillham = 0;
  for (std::size_t bit = 0; bit < LAYOUT.size(); ++bit) {
    if (bits & (1u << bit)) gillham |= LAYOUT[bit];
  }
  return static_cast<std::int32_t>(gillham);
}

std::int32_t ModeAToModeC(std::int32_t gillham) {
  const auto g = static_cast<std::uint32_t>(gillham);
  // D1 or D2 set, a bit outside the layout, or no C bit: not an altitude.
  if ((g & 0xFFFF888B) != 0 || (g & 0x00F0) == 0) return -9999;

  // The C bits count hundreds in a reflected code.
  std::int32_t hundreds = 0;
  if (g & 0x0010) hundreds ^= 7;  // C1
  if (g & 0x0020) hundreds ^= 3;  // C2
  if (g & 0x0040) hundreds ^= 1;  // C4
  if ((hundreds & 5) == 5) hundreds ^= 2;
  if (hundreds > 5) return -9999;

  // D, A and B count five hundreds in Gray code.
  std::int32_t fiveHundreds = 0;
  if (g & 0x0004) fiveHundreds ^= 0x7F;  // D4
  if (g & 0x1000) fiveHundreds ^= 0x3F;  // A1
  if (g & 0x2000) fiveHundreds ^= 0x1F;  // A2
  if (g & 0x4000) fiveHundreds ^= 0x0F;  // A4
  if (g & 0x0100) fiveHundreds ^= 0x07;  // B1
  if (g & 0x0200) fiveHundreds ^= 0x03;  // B2
  if (g & 0x0400) fiveHundreds ^= 0x01;  // B4

  // The hundreds run backwards in every odd five hundred.
  if (fiveHundreds & 1) hundreds = 6 - hundreds;
  return fiveHundreds * 5 + hundreds - 13;
}

std::optional<IdentityEvent> getIdentityEvent(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < 4) return std::nullopt;
  const std::uint32_t m2 = at(m, 2), m3 = at(m, 3);
  auto digit = [](bool four, bool two, bool one) { return (four ? 4 : 0) + (two ? 2 : 0) + (one ? 1 : 0); };
  const int a = digit(m3 & 0x80, m2 & 0x02, m2 & 0x08);
  const int b = digit(m3 & 0x02, m3 & 0x08, m3 & 0x20);
  const int c = digit(m2 & 0x01, m2 & 0x04, m2 & 0x10);
  const int d = digit(m3 & 0x01, m3 & 0x04, m3 & 0x10);
  return IdentityEvent(nowMs, a * 1000 + b * 100 + c * 10 + d);
}

std::optional<FlightEvent> getFlightEvent(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < 11) return std::nullopt;
  for (std::size_t i = 5; i <= 10; ++i) {
    if (at(m, i) > 255) return std::nullopt;  // an undecided bit somewhere in the text
  }
  char text[8];
  for (std::size_t group = 0; group < 2; ++group) {  // two groups of three bytes, four characters
    const std::size_t i = 5 + group * 3;
    const std::uint32_t bits = (at(m, i) << 16) | (at(m, i + 1) << 8) | at(m, i + 2);
    for (std::size_t c = 0; c < 4; ++c) {
      text[group * 4 + c] = CALLSIGN_ALPHABET[(bits >> (18 - 6 * c)) & 0x3F];
    }
  }
  std::size_t begin = 0, end = sizeof text;
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return FlightEvent(nowMs, std::string(text + begin, end - begin));
}

std::optional<PositionEvent> getPositionEvent(std::span<const std::int32_t> m, bool even, std::int64_t nowMs) {
  if (m.size() < 11) return std::nullopt;
  const std::uint64_t m6 = at(m, 6), m7 = at(m, 7), m8 = at(m, 8), m9 = at(m, 9), m10 = at(m, 10);
  const std::uint64_t latCpr = ((m6 & 3) << 15) | (m7 << 7) | (m8 >> 1);  // bits 55-71
  const std::uint64_t lonCpr = ((m8 & 1) << 16) | (m9 << 8) | m10;        // bits 72-88
  return PositionEvent(nowMs, even, static_cast<std::int64_t>(latCpr), static_cast<std::int64_t>(lonCpr));
}

VelocityEvents getVelocityEvents(std::span<const std::int32_t> m, std::int64_t nowMs) {
  if (m.size() < 10) return {};
  const std::uint32_t subtype = at(m, 4) & 7;
  const std::uint32_t m5 = at(m, 5), m6 = at(m, 6), m7 = at(m, 7), m8 = at(m, 8), m9 = at(m, 9);

  if (subtype == 1 || subtype == 2) {
    // Ground speed components in knots, in units of 4 kt for supersonic subtype 2.
    const std::int64_t scale = subtype == 2 ? 4 : 1;
    const std::uint32_t rawEastWest = ((m5 & 3) << 8) | m6, rawNorthSouth = ((m7 & 0x7F) << 3) | (m8 >> 5);
    // Without either component there is neither a ground speed nor a track.
    if (rawEastWest == 0 || rawNorthSouth == 0) return {};
    const std::int64_t eastWest = velocityComponent(rawEastWest) * scale;
    const std::int64_t northSouth = velocityComponent(rawNorthSouth) * scale;
    const bool westward = m5 & 4, southward = m7 & 0x80;
    const std::uint32_t verticalRate = ((m8 & 7) << 6) | (m9 >> 2);
    const bool downward = m8 & 8;

    const double horizontal = std::sqrt(static_cast<double>(eastWest) * static_cast<double>(eastWest) +
                                        static_cast<double>(northSouth) * static_cast<double>(northSouth));
    double vertical = 0.0;
    if (verticalRate != 0) {
      vertical = static_cast<double>((std::int64_t{verticalRate} - 1) * 64);
      if (downward) vertical = -vertical;
    }
    VelocityEvents events;
    events.speed.emplace(nowMs, verticalRate != 0, vertical, horizontal);
    if (horizontal > 0) {
      const auto east = static_cast<double>(westward ? -eastWest : eastWest);
      const auto north = static_cast<double>(southward ? -northSouth : northSouth);
      double heading = std::atan2(east, north) * 180.0 / std::numbers::pi;
      if (heading < 0) heading += 360.0;
      events.heading.emplace(nowMs, true, heading);
    } else {
      events.heading.emplace(nowMs, false, 0.0);
    }
    return events;
  }
  if (subtype == 3 || subtype == 4) {
    // Heading in steps of 360/128 from the seven high bits of the 10-bit heading field.
    const double heading = static_cast<double>(((m5 & 3) << 5) | (m6 >> 3)) * 2.8125;
    return {std::nullopt, HeadingEvent(nowMs, (m5 & 4) != 0, heading)};
  }
  return {};
}

}  // namespace planemux::modes
