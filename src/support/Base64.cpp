/*
 * Encodes bytes as padded Base64 and builds the value of an HTTP Basic Authorization header from
 * it.
 */
#include "support/Base64.h"

#include <cstdint>

namespace planemux {

std::string base64Encode(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to uint8_t stop a negative char from spreading its sign over the upper bits. "Man"
    // is 0x4D616E, giving 19, 22, 5, 46, or "TWFu".
    const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string basicAuthorization(std::string_view user, std::string_view password) {
  // The receiver splits at the first colon, so the user name must not contain one; the password
  // may.
  std::string credentials(user);
  credentials += ':';
  credentials += password;
  return "Basic " + base64Encode(credentials);
}

}  // namespace planemux
