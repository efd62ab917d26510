#include "support/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "support/Trim.h"

namespace planemux {
namespace {

NumberFormatError badNumber(std::string_view text) {
  return NumberFormatError("For input string: \"" + std::string(text) + "\"");
}

// Digits with an optional fraction and an optional exponent, nothing else.
bool isDecimalSyntax(std::string_view s) {
  std::size_t p = 0;
  std::size_t digits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t exponentDigits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return p == s.size();
}

}  // namespace

double parseDecimalDouble(std::string_view text) {
  std::string_view s = trimBlanksAndControls(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'd' || s.back() == 'D')) s.remove_suffix(1);
  if (!isDecimalSyntax(s)) throw badNumber(text);
  double value = 0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; the JVM gives infinity or zero.
    auto e = s.find_first_of("eE");
    bool mantissaZero = s.substr(0, e).find_first_not_of("0.") == std::string_view::npos;
    bool huge = !mantissaZero && (e == std::string_view::npos || s[e + 1] != '-');
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
    throw badNumber(text);
  }
  return negative ? -value : value;
}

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
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) throw badNumber(text);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) throw badNumber(text);
  return static_cast<std::int32_t>(value);
}

std::int32_t toInt32Saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace planemux
