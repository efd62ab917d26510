#pragma once

#include <cstdint>
#include <string_view>

#include "support/Properties.h"

namespace planemux {

// A decimal number as the JVM reads one: surrounding blanks and control characters ignored,
// an optional sign, digits with an optional fraction and exponent, an optional f/F/d/D suffix,
// or "NaN" and "Infinity"; beyond the double range it is infinity or zero. Throws NumberFormatError.
double parseDecimalDouble(std::string_view text);

// A hexadecimal signed 32-bit integer as the JVM reads one: an optional sign and hexadecimal
// digits of either case only, in range. Throws NumberFormatError.
std::int32_t parseHexInt(std::string_view text);

// The JVM's double-to-int cast: toward zero, NaN to 0, saturating at the ends of the range.
std::int32_t toInt32Saturating(double value);

}  // namespace planemux
