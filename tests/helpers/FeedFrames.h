#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builders of the four feed formats and of valid Mode S identification frames, for tests and
// benchmarks.
namespace planemux::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes hexBytes(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline std::string hexText(const Bytes& bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(DIGITS[b >> 4]);
    text.push_back(DIGITS[b & 15]);
  }
  return text;
}

// Mode S CRC-24 (generator 0x1FFF409) over all but the last three bytes.
inline std::uint32_t modeSCrc(const Bytes& frame) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i + 3 < frame.size(); ++i) {
    crc ^= static_cast<std::uint32_t>(frame[i]) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1FFF409;
    }
  }
  return crc & 0xFFFFFF;
}

// DF17 aircraft identification (type code 4) for an address and a callsign of up to 8
// characters from A-Z, 0-9 and space.
inline Bytes identificationFrame(std::uint32_t icao, std::string_view callsign) {
  static constexpr std::string_view CHARSET = "#ABCDEFGHIJKLMNOPQRSTUVWXYZ##### ###############0123456789######";
  Bytes frame(14, 0);
  frame[0] = 0x8D;
  frame[1] = static_cast<std::uint8_t>(icao >> 16);
  frame[2] = static_cast<std::uint8_t>(icao >> 8);
  frame[3] = static_cast<std::uint8_t>(icao);
  std::uint64_t me = std::uint64_t{4} << 51;
  for (std::size_t k = 0; k < 8; ++k) {
    char c = k < callsign.size() ? callsign[k] : ' ';
    me |= static_cast<std::uint64_t>(CHARSET.find(c)) << (42 - 6 * k);
  }
  for (int k = 0; k < 7; ++k) frame[4 + k] = static_cast<std::uint8_t>(me >> (48 - 8 * k));
  std::uint32_t crc = modeSCrc(frame);
  frame[11] = static_cast<std::uint8_t>(crc >> 16);
  frame[12] = static_cast<std::uint8_t>(crc >> 8);
  frame[13] = static_cast<std::uint8_t>(crc);
  return frame;
}

// A Beast frame: type '2' or '3' by message length, timestamp and signal given, 0x1A doubled.
inline Bytes beastFrame(const Bytes& message, std::uint64_t timestamp = 0, std::uint8_t signal = 0x40) {
  Bytes body;
  for (int k = 5; k >= 0; --k) body.push_back(static_cast<std::uint8_t>(timestamp >> (8 * k)));
  body.push_back(signal);
  body.insert(body.end(), message.begin(), message.end());
  Bytes frame = {0x1A, static_cast<std::uint8_t>(message.size() == 7 ? '2' : '3')};
  for (std::uint8_t b : body) {
    frame.push_back(b);
    if (b == 0x1A) frame.push_back(b);
  }
  return frame;
}

// A BaseStation binary frame: type 0x05 (long) or 0x07 (short), message 0x10-stuffed.
inline Bytes sbsBinaryFrame(const Bytes& message, const Bytes& header = {0x00, 0x10, 0x20, 0x30},
                            const Bytes& check = {0x5A, 0xA5}) {
  Bytes frame = {0x10, 0x02, static_cast<std::uint8_t>(message.size() == 7 ? 0x07 : 0x05)};
  frame.insert(frame.end(), header.begin(), header.end());
  for (std::uint8_t b : message) {
    frame.push_back(b);
    if (b == 0x10) frame.push_back(b);
  }
  frame.push_back(0x10);
  frame.push_back(0x03);
  frame.insert(frame.end(), check.begin(), check.end());
  return frame;
}

inline std::string avrLine(const Bytes& message) { return "*" + hexText(message) + ";\n"; }

}  // namespace planemux::testing
