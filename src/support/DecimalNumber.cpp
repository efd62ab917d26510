/*
 * Parses a decimal text into a double, giving nullopt for text outside its grammar.
 * parseDecimalNumber trims the text, takes off the sign, has matches check the rest, and only then
 * converts it with from_chars. A range error goes to outOfRange, which picks infinity or zero, and
 * the sign is put back last.
 */
#include "support/DecimalNumber.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace planemux {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The casts keep bytes from 0x80 up from counting as negative, and so as blanks, where char is
// signed.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Whether `number` (sign removed) is a whole match of the grammar; `exponentAt` gets the
// position of the "e" or "E" (npos without one).
bool matches(std::string_view number, std::size_t& exponentAt) {
  std::size_t p = 0;
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." does not.
  std::size_t digits = 0;
  while (p < number.size() && isDigit(number[p])) ++p, ++digits;
  if (p < number.size() && number[p] == '.') {
    ++p;
    while (p < number.size() && isDigit(number[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  exponentAt = std::string_view::npos;
  if (p < number.size() && (number[p] == 'e' || number[p] == 'E')) {
    exponentAt = p++;
    if (p < number.size() && (number[p] == '+' || number[p] == '-')) ++p;
    std::size_t exponentDigits = 0;
    while (p < number.size() && isDigit(number[p])) ++p, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return p == number.size();
}

// Out of the double range: the decimal position of the first significant digit decides.
double outOfRange(std::string_view number, std::size_t exponentAt) {
  // Estimates the power of ten of a value from_chars has already refused, so only the sign of the
  // estimate matters. 12e400 gives 400 + 2 = 402 and so infinity; 0.001e-400 gives -400 - 2 = -402
  // and so zero.
  std::string_view mantissa = number.substr(0, exponentAt);
  long long magnitude = 0;
  if (exponentAt != std::string_view::npos) {
    std::string exponent(number.substr(exponentAt + 1));
    magnitude = std::strtoll(exponent.c_str(), nullptr, 10);
  }
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::size_t firstSignificant = whole.find_first_not_of('0');
  if (firstSignificant != std::string_view::npos) {
    magnitude += static_cast<long long>(whole.size() - firstSignificant);
  } else if (point != std::string_view::npos) {
    std::string_view fraction = mantissa.substr(point + 1);
    std::size_t leadingZeros = fraction.find_first_not_of('0');
    if (leadingZeros == std::string_view::npos) return 0.0;
    magnitude -= static_cast<long long>(leadingZeros);
  } else {
    return 0.0;
  }
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::optional<double> parseDecimalNumber(std::string_view text) {
  std::string_view number = trimmed(text);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    // Only one sign is taken off; in "+-5" the second one then fails matches.
    number.remove_prefix(1);
  }
  std::size_t exponentAt = std::string_view::npos;
  if (!matches(number, exponentAt)) return std::nullopt;
  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves value untouched on a range error, so the 0.0 set above could not tell
  // overflow from underflow.
  if (result.ec == std::errc::result_out_of_range) value = outOfRange(number, exponentAt);
  return negative ? -value : value;
}

}  // namespace planemux
