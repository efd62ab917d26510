#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace planemux {

// A text that is not a number of the kind asked for. The description is the JVM's:
// "For input string: \"...\"".
class NumberFormatError : public std::exception {
 public:
  explicit NumberFormatError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A decimal signed integer as the JVM reads one: an optional sign and digits only, in range.
// Throws NumberFormatError.
std::int64_t parseDecimalLong(std::string_view text);
std::int32_t parseDecimalInt(std::string_view text);

// A decimal number as the JVM reads one: surrounding blanks and control characters ignored,
// an optional sign, digits with an optional fraction and exponent, an optional f/F/d/D suffix,
// or "NaN" and "Infinity"; beyond the double range it is infinity or zero. Throws NumberFormatError.
double parseDecimalDouble(std::string_view text);

// A decimal floating-point number: blanks and control characters around it ignored, an optional
// sign, digits with an optional point and fraction (at least one digit in all), an optional
// exponent. Nothing else ("0x1p3", "NaN", "1f" and "" are not numbers). Too large a value gives
// an infinity, too small a one zero.
std::optional<double> parseDecimalNumber(std::string_view text);

// A number in its plain decimal form only: an optional sign, digits and at most one point (at
// least one digit). No blanks, exponent, suffix or words, so the value is always finite.
std::optional<double> parsePlainDecimal(std::string_view text);

// A hexadecimal signed 32-bit integer as the JVM reads one: an optional sign and hexadecimal
// digits of either case only, in range. Throws NumberFormatError.
std::int32_t parseHexInt(std::string_view text);

// The value of one hexadecimal digit of either case, or -1 for any other character.
int hexDigitValue(char c);

// The JVM's double-to-int cast: toward zero, NaN to 0, saturating at the ends of the range.
std::int32_t toInt32Saturating(double value);

}  // namespace planemux
