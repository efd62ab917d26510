/*
 * Escapes text for markup and for URLs. escapeMarkup handles ASCII through its switch and lets
 * sequenceLength judge whatever starts at 0x80 or above, copying good sequences whole.
 * percentEncode works on single bytes and does not check for UTF-8.
 */
#include "support/MarkupText.h"

#include <cstdint>

namespace planemux {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text` (2 to 4), or 0. Overlong
// forms, surrogates, values past U+10FFFF and the non-characters U+FFFE and U+FFFF (which XML
// does not allow) do not count.
std::size_t sequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  // Only a provisional length: a stray continuation byte also gets 2 here and is refused by the
  // lead check that follows.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length; a value below its entry is an overlong form.
  static constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < SMALLEST[length] || value > 0x10FFFF) return 0;
  if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) return 0;
  return length;
}

}  // namespace

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      std::size_t length = sequenceLength(text.substr(i));
      if (length == 0) {
        out += REPLACEMENT;
        // Moves on by one byte, so a cut-off E2 82 at the end yields two replacement characters.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Tab, line feed and carriage return are the control characters below 0x20 that are kept;
        // the others are dropped without a substitute.
        if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(c);
    }
    ++i;
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      // Without the cast, a negative char would index outside HEX. A two-byte character gives two
      // escapes: C3 A9 becomes "%C3%A9".
      auto byte = static_cast<std::uint8_t>(c);
      out.push_back('%');
      out.push_back(HEX[byte >> 4]);
      out.push_back(HEX[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace planemux
