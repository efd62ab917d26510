#include "decoders/SBSText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "domain/Airplane.h"
#include "domain/FlightEvent.h"
#include "domain/GeoEvent.h"
#include "domain/HeadingEvent.h"
#include "domain/IdentityEvent.h"
#include "domain/SpeedEvent.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/DecoderLogger.h"
#include "support/ErrorReport.h"
#include "support/Properties.h"

namespace planemux {
namespace {

NumberFormatError badNumber(std::string_view text) {
  return NumberFormatError("For input string: \"" + std::string(text) + "\"");
}

// A decimal number as the JVM reads one: surrounding blanks and control characters ignored,
// an optional sign, digits with an optional fraction and exponent, an optional f/F/d/D suffix,
// or "NaN" and "Infinity".
double parseJavaDouble(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'd' || s.back() == 'D')) s.remove_suffix(1);
  std::size_t p = 0;
  std::size_t digits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  }
  if (digits == 0) throw badNumber(text);
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t exponentDigits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++exponentDigits;
    if (exponentDigits == 0) throw badNumber(text);
  }
  if (p != s.size()) throw badNumber(text);
  double value = 0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; the JVM gives infinity or zero.
    bool huge = false;
    auto e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    bool mantissaZero = mantissa.find_first_not_of("0.") == std::string_view::npos;
    if (!mantissaZero) huge = e == std::string_view::npos || s[e + 1] != '-';
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
    throw badNumber(text);
  }
  return negative ? -value : value;
}

// The JVM's (int) cast: toward zero, NaN to 0, saturating at the int range.
std::int32_t toIntTowardZero(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// A hexadecimal int as the JVM reads one: an optional sign and hexadecimal digits only.
std::int32_t parseHexInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw badNumber(text);
  std::int64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      throw badNumber(text);
    }
    value = value * 16 + digit;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Length in characters of UTF-8 text (continuation bytes not counted).
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The text with every malformed UTF-8 sequence replaced by U+FFFD, as a UTF-8 decoder reads it.
std::string validUtf8(std::string_view text) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t need;
    std::uint32_t minimum;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3, minimum = 0x10000;
    } else {
      out.append(REPLACEMENT);
      ++i;
      continue;
    }
    std::uint32_t code = c & (0x3F >> need);
    std::size_t k = 1;
    for (; k <= need && i + k < text.size(); ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    if (k <= need || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.append(REPLACEMENT);
      i += k;  // the malformed prefix counts as one replaced sequence
      continue;
    }
    out.append(text.substr(i, need + 1));
    i += need + 1;
  }
  return out;
}

// Fields split at commas; empty fields at the very end are dropped.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  // A line without any comma keeps its one field, even an empty one.
  if (fields.size() > 1) {
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
  }
  return fields;
}

}  // namespace

SBSText::SBSText(IAirplaneController& controllerValue) : controller(controllerValue) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger("SBSText");
}

bool SBSText::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                      std::string_view /*prefix*/, const std::optional<std::string>& color) {
  if (length <= 0) return false;
  auto size = static_cast<std::size_t>(length);
  std::size_t consumed = ProcessStream(data, size, color);
  if (consumed < size) {
    processGuarded(std::string_view(reinterpret_cast<const char*>(data) + consumed, size - consumed), color);
  }
  return false;
}

std::size_t SBSText::ProcessStream(const std::uint8_t* data, std::size_t length,
                                   const std::optional<std::string>& color) {
  return scan(data, length, [this, &color](std::string_view line) { processGuarded(line, color); });
}

std::size_t SBSText::scan(const std::uint8_t* data, std::size_t length, const LineSink& onLine) {
  const char* text = reinterpret_cast<const char*>(data);
  std::size_t start = 0;
  while (start < length) {
    const void* found = std::memchr(text + start, '\n', length - start);
    if (found == nullptr) break;
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    std::size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
    onLine(std::string_view(text + start, lineEnd - start));
    start = end + 1;
  }
  return start;
}

void SBSText::processGuarded(std::string_view line, const std::optional<std::string>& color) {
  try {
    ProcessLine(line, color);
  } catch (const std::exception& error) {
    reportError(error);
  }
}

void SBSText::ProcessLine(std::string_view rawLine, const std::optional<std::string>& color) {
  std::string decoded;
  std::string_view line = rawLine;
  for (unsigned char c : rawLine) {
    if (c >= 0x80) {
      decoded = validUtf8(rawLine);
      line = decoded;
      break;
    }
  }
  std::vector<std::string_view> f = splitFields(line);
  const std::size_t n = f.size();
  if (n == 0) return;  // nothing but commas
  const bool mlat = f[0] == "MLAT" && n >= 17;
  const bool msg = f[0] == "MSG" && n >= 11;
  const bool id = f[0] == "ID" && n >= 11;
  if (!mlat && !msg && !id) return;

  AirplanePtr airplane = GetAirplane(f[4], color);
  if (!airplane) return;
  const Clock& clock = controller.clock();
  auto add = [&airplane](std::shared_ptr<ADSBEvent> event) {
    airplane->addEvent(std::move(event), DECODED_FEED_DF, "", nullptr);
  };
  auto present = [&f, n](std::size_t index) { return index < n && !f[index].empty(); };

  if ((id || msg) && present(10)) add(std::make_shared<FlightEvent>(clock.nowMs(), std::string(f[10])));
  if (id || (msg && n < 17)) return;

  if (present(13)) add(std::make_shared<HeadingEvent>(clock.nowMs(), true, parseJavaDouble(f[13])));
  if (present(11) && present(14) && present(15)) {
    double latitude = parseJavaDouble(f[14]);
    double longitude = parseJavaDouble(f[15]);
    std::int32_t altitude = parseDecimalInt(f[11]);
    std::int32_t heading = present(13) ? toIntTowardZero(parseJavaDouble(f[13])) : 0;
    std::int32_t speed = present(12) ? toIntTowardZero(parseJavaDouble(f[12])) : 0;
    std::int32_t vspeed = present(16) ? toIntTowardZero(parseJavaDouble(f[16])) : 0;
    std::int64_t now = clock.nowMs();
    add(std::make_shared<GeoEvent>(now, altitude, latitude, longitude, now, heading, speed, vspeed));
  }
  if (present(12)) {
    double horizontal = parseJavaDouble(f[12]);
    bool verticalValid = present(16);
    double vertical = verticalValid ? parseJavaDouble(f[16]) : 0.0;
    add(std::make_shared<SpeedEvent>(clock.nowMs(), verticalValid, vertical, horizontal));
  }
  if (n >= 18 && present(17)) add(std::make_shared<IdentityEvent>(clock.nowMs(), parseDecimalInt(f[17])));
}

AirplanePtr SBSText::GetAirplane(std::string_view address, const std::optional<std::string>& color) {
  if (!address.empty() && address.front() == '~') return nullptr;
  if (characterCount(address) >= 7) {
    Console::text(std::string(address) + "WHAT?");
    return nullptr;
  }
  return controller.getAirplane(parseHexInt(address), DECODED_FEED_DF, true, false, color);
}

}  // namespace planemux
