/*
 * Converts text to numbers under several grammars and narrows doubles to 32 bits. The integer,
 * hexadecimal and parseDecimalDouble parsers throw NumberFormatError on bad text, whereas
 * parseDecimalNumber and parsePlainDecimal return nullopt. The decimal parsers check the
 * characters themselves before calling from_chars, which would otherwise stop quietly at the first
 * character it cannot use. parsePlainDecimal narrows the grammar further and leaves the conversion
 * to parseDecimalNumber.
 */
#include "support/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/Trim.h"

namespace planemux {
namespace {

// Builds the exception without throwing it. Callers pass the text as they received it, so the
// message shows signs and blanks that parsing had taken off.
NumberFormatError badNumber(std::string_view text) {
  return NumberFormatError("For input string: \"" + std::string(text) + "\"");
}

template <typename Integer>
Integer parseDecimal(std::string_view text) {
  // Used only for checking. One sign is removed, so "+-5" fails on its second sign, and a lone
  // sign fails as empty.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty()) throw badNumber(text);
  for (char c : digits) {
    if (c < '0' || c > '9') throw badNumber(text);
  }
  // from_chars takes a "-" but not a "+".
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  Integer value{};
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Catches values too large for the type. The minus stays in number, so "-2147483648" fits 32
  // bits while "2147483648" throws.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) throw badNumber(text);
  return value;
}

// Digits with an optional fraction and exponent, and nothing else.
bool isDecimalNumeral(std::string_view s) {
  std::size_t p = 0;
  // Counts digits before and after the point together: "5." and ".5" are accepted, "." is not.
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
    // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused.
    if (exponentDigits == 0) return false;
  }
  return p == s.size();
}

// from_chars leaves the value alone on overflow and underflow; the JVM gives infinity or zero.
double outOfRangeValue(std::string_view s) {
  auto e = s.find_first_of("eE");
  std::string_view mantissa = s.substr(0, e);
  bool mantissaZero = mantissa.find_first_not_of("0.") == std::string_view::npos;
  bool huge = !mantissaZero && (e == std::string_view::npos || s[e + 1] != '-');
  return huge ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::int64_t parseDecimalLong(std::string_view text) { return parseDecimal<std::int64_t>(text); }

std::int32_t parseDecimalInt(std::string_view text) { return parseDecimal<std::int32_t>(text); }

double parseDecimalDouble(std::string_view text) {
  std::string_view s = trimBlanksAndControls(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The sign has been taken off by now, so "+NaN" and "-NaN" are accepted too and give the same
  // NaN.
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // Drops one type letter, as in "1.5f"; the value is still parsed at double precision. This
  // follows the word checks, so "NaNf" is refused, and a lone "f" leaves an empty text, which is
  // refused as well.
  if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'd' || s.back() == 'D')) s.remove_suffix(1);
  if (!isDecimalNumeral(s)) throw badNumber(text);
  double value = 0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = outOfRangeValue(s);
  } else if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
    throw badNumber(text);
  }
  // The sign is applied last, so "-0" yields negative zero.
  return negative ? -value : value;
}

// Reads a signed magnitude, not a bit pattern: "-80000000" is the smallest int, while "80000000"
// and "FFFFFFFF" are out of range and throw.
std::int32_t parseHexInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw badNumber(text);
  // The magnitude of the most negative value is one more than the largest positive one.
  const std::int64_t limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
  std::int64_t value = 0;
  for (char c : digits) {
    int digit = hexDigitValue(c);
    if (digit < 0) throw badNumber(text);
    value = value * 16 + digit;
    // Checked after each digit, so value never grows beyond 16 times the limit plus 15 and the
    // 64-bit arithmetic cannot overflow, however long the text is.
    if (value > limit) throw badNumber(text);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Returns -1 for a character that is not a hex digit, so callers must test the result before using
// it.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::int32_t toInt32Saturating(double value) {
  // NaN has to be caught first: it compares false with both limits and would reach the cast, which
  // is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  // Only values strictly between the limits get here, and the cast cuts them toward zero: -2.9
  // becomes -2.
  return static_cast<std::int32_t>(value);
}

// Decimal numbers of a written grammar, not the JVM's.
namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `number` (sign removed) is a whole match of the grammar; `exponentAt` gets the
// position of the "e" or "E" (npos without one).
bool matches(std::string_view number, std::size_t& exponentAt) {
  std::size_t p = 0;
  std::size_t digits = 0;
  while (p < number.size() && isDecimalDigit(number[p])) ++p, ++digits;
  if (p < number.size() && number[p] == '.') {
    ++p;
    while (p < number.size() && isDecimalDigit(number[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  exponentAt = std::string_view::npos;
  if (p < number.size() && (number[p] == 'e' || number[p] == 'E')) {
    // Stores the position of the mark itself and then steps past it, so the mantissa is everything
    // before exponentAt and the exponent everything after it.
    exponentAt = p++;
    if (p < number.size() && (number[p] == '+' || number[p] == '-')) ++p;
    std::size_t exponentDigits = 0;
    while (p < number.size() && isDecimalDigit(number[p])) ++p, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  // Leftover characters make the match fail, which is how "1f" and "0x1" are refused.
  return p == number.size();
}

// Out of the double range: the decimal position of the first significant digit decides.
double outOfRange(std::string_view number, std::size_t exponentAt) {
  std::string_view mantissa = number.substr(0, exponentAt);
  long long magnitude = 0;
  if (exponentAt != std::string_view::npos) {
    std::string exponent(number.substr(exponentAt + 1));
    magnitude = std::strtoll(exponent.c_str(), nullptr, 10);
  }
  // Without a point this is npos, and substr then takes the whole mantissa as the integer part.
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::size_t firstSignificant = whole.find_first_not_of('0');
  if (firstSignificant != std::string_view::npos) {
    // In 12e400 the first significant digit is two places left of the point, so 400 + 2 = 402,
    // which is positive and means infinity.
    magnitude += static_cast<long long>(whole.size() - firstSignificant);
  } else if (point != std::string_view::npos) {
    std::string_view fraction = mantissa.substr(point + 1);
    std::size_t leadingZeros = fraction.find_first_not_of('0');
    if (leadingZeros == std::string_view::npos) return 0.0;
    // In 0.001e-400 two zeros follow the point, so -400 - 2 = -402, which means zero. The exact
    // size is irrelevant because from_chars has already found the value out of range.
    magnitude -= static_cast<long long>(leadingZeros);
  } else {
    return 0.0;
  }
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

// Unlike parseDecimalDouble, this accepts neither "NaN" and "Infinity" nor a type letter, and it
// reports a mismatch as nullopt.
std::optional<double> parseDecimalNumber(std::string_view text) {
  std::string_view number = trimBlanksAndControls(text);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  std::size_t exponentAt = std::string_view::npos;
  if (!matches(number, exponentAt)) return std::nullopt;
  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // A range error leaves value at 0.0, so the text has to be looked at again to tell overflow from
  // underflow.
  if (result.ec == std::errc::result_out_of_range) value = outOfRange(number, exponentAt);
  return negative ? -value : value;
}

// Accepts an optional sign, digits and at most one point. The text is scanned untrimmed, so blanks
// around the number are refused here although parseDecimalNumber would skip them, and so is an
// exponent such as "1e5".
std::optional<double> parsePlainDecimal(std::string_view text) {
  std::string_view number = text;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) number.remove_prefix(1);
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : number) {
    if (isDecimalDigit(c)) {
      ++digits;
    } else if (c == '.' && points == 0) {
      // A second point falls through to the refusal below, so "1.2.3" is no number.
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // Refuses the empty text, a lone sign and a lone point, none of which the loop rejects.
  if (digits == 0) return std::nullopt;
  // Hundreds of digits overflow to an infinity, which no plain number is.
  const std::optional<double> value = parseDecimalNumber(text);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace planemux
