#include "support/ConsoleText.h"

#include <cstdint>

namespace planemux {
namespace {

bool inRange(unsigned char byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF), or 0.
std::size_t sequenceLength(std::string_view text) {
  auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned char lead = at(0);
  auto continuation = [&](std::size_t i) { return inRange(static_cast<unsigned char>(at(i)), 0x80, 0xBF); };
  if (inRange(lead, 0xC2, 0xDF)) return continuation(1) ? 2 : 0;
  if (inRange(lead, 0xE0, 0xEF)) {
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return inRange(static_cast<unsigned char>(at(1)), low, high) && continuation(2) ? 3 : 0;
  }
  if (inRange(lead, 0xF0, 0xF4)) {
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return inRange(static_cast<unsigned char>(at(1)), low, high) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

void appendEscaped(std::string& out, std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  }
}

}  // namespace

std::string escapeForConsole(std::string_view outside) {
  std::string out;
  out.reserve(outside.size());
  std::size_t i = 0;
  while (i < outside.size()) {
    auto byte = static_cast<unsigned char>(outside[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        appendEscaped(out, outside.substr(i, 1));
      } else {
        out += outside[i];
      }
      ++i;
      continue;
    }
    std::size_t length = sequenceLength(outside.substr(i));
    if (length == 0) {
      appendEscaped(out, outside.substr(i, 1));
      ++i;
      continue;
    }
    // U+0080..U+009F, the C1 controls, are C2 80 to C2 9F.
    bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(outside[i + 1]) <= 0x9F;
    if (c1) {
      appendEscaped(out, outside.substr(i, length));
    } else {
      out.append(outside.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace planemux
