/*
 * Turns floating-point values into the JVM's text forms and hands whole trees to JsonWriter.
 * putFloating answers NaN, infinities and zeros itself, lets to_chars find the shortest digits of
 * other values, and gives those to putJavaLayout, which only moves the point and pads with zeros.
 * The put functions write at a position and answer the one after their text, without checking for
 * room.
 */
#include "support/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "support/JsonWriter.h"

namespace planemux {
namespace {

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Turns the scientific shortest digits of to_chars ("3.5e+04") into the JVM's layout:
// plain decimal for 1e-3 <= |v| < 1e7, otherwise d.dddE±n, always with a fraction digit.
char* putJavaLayout(char* out, std::string_view scientific) {
  const char* p = scientific.data();
  const char* end = p + scientific.size();
  if (p != end && *p == '-') {
    *out++ = '-';
    ++p;
  }
  char digits[32];
  std::size_t count = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  if (p != end) {
    ++p;
    // from_chars accepts a minus sign but refuses a plus, which would leave the exponent at 0.
    if (p != end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  const std::string_view all(digits, count);
  if (exponent >= -3 && exponent < 7) {
    // 5e-03 has exponent -3, so two zeros follow the point: 0.005.
    if (exponent < 0) {
      out = put(out, "0.");
      out = std::fill_n(out, -exponent - 1, '0');
      return put(out, all);
    }
    auto intDigits = static_cast<std::size_t>(exponent) + 1;
    // 3.5e+04 has the digits 35 and five integer places, so three zeros are added: 35000.0.
    if (count <= intDigits) {
      out = put(out, all);
      out = std::fill_n(out, intDigits - count, '0');
      return put(out, ".0");
    }
    out = put(out, all.substr(0, intDigits));
    *out++ = '.';
    return put(out, all.substr(intDigits));
  }
  *out++ = digits[0];
  *out++ = '.';
  // A single digit still gets a fraction: 1e+07 becomes 1.0E7.
  out = put(out, count > 1 ? all.substr(1) : std::string_view("0"));
  *out++ = 'E';
  return std::to_chars(out, out + 8, exponent).ptr;
}

// Instantiated per width, since widening a float first would bring out digits it never had.
template <typename T>
char* putFloating(char* out, T value) {
  if (std::isnan(value)) return put(out, "NaN");
  if (std::isinf(value)) return put(out, value > 0 ? "Infinity" : "-Infinity");
  if (value == 0) return put(out, std::signbit(value) ? "-0.0" : "0.0");
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return putJavaLayout(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace

char* putDouble(char* out, double value) { return putFloating(out, value); }

char* putFloat(char* out, float value) { return putFloating(out, value); }

std::string formatDouble(double value) {
  char text[FLOATING_TEXT_MAX];
  return std::string(text, putDouble(text, value));
}

std::string formatFloat(float value) {
  char text[FLOATING_TEXT_MAX];
  return std::string(text, putFloat(text, value));
}

std::string writeJson(const Json& document) { return JsonWriter().value(document).take(); }

}  // namespace planemux
