/*
 * Rewrites untrusted text for the terminal by consuming it from the front, one character or one
 * bad byte at a time. Printable ASCII is copied, other ASCII goes to appendControl, and anything
 * from 0x80 up must first pass sequenceLength. The text shrinks by at least one byte per round, so
 * the loop ends.
 */
#include "support/ConsoleText.h"

#include <cstdint>

namespace planemux {
namespace {

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(HEX[byte >> 4]);
  out.push_back(HEX[byte & 0xF]);
}

void appendControl(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      appendHex(out, byte);
  }
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t sequenceLength(std::string_view text) {
  // The text must not be empty. Leads 0x80 to 0xC1 match no range below: they are continuation
  // bytes or could only start an overlong form.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  // E0 80 80 decodes to 0, which is below 0x800, so it is refused as overlong.
  const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string consoleSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t taken = 1;
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(text[0]);
    } else if (byte < 0x80) {
      appendControl(out, byte);
    } else if (const std::size_t length = sequenceLength(text); length == 0) {
      // Just one byte is consumed, so the next one is judged afresh: E2 41 comes out as "\xE2A".
      appendHex(out, byte);
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {  // U+0080 to U+009F: C1 controls
      // Reading text[1] relies on sequenceLength having accepted two bytes; C2 85 is written
      // "\xC2\x85".
      appendHex(out, byte);
      appendHex(out, static_cast<unsigned char>(text[1]));
      taken = 2;
    } else {
      out.append(text.substr(0, length));
      taken = length;
    }
    text.remove_prefix(taken);
  }
  return out;
}

}  // namespace planemux
