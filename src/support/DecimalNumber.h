#pragma once

#include <optional>
#include <string_view>

namespace planemux {

// A decimal floating-point number: blanks and control characters around it ignored, an optional
// sign, digits with an optional point and fraction (at least one digit in all), an optional
// exponent. Nothing else ("0x1p3", "NaN", "1f" and "" are not numbers). Too large a value gives
// an infinity, too small a one zero.
std::optional<double> parseDecimalNumber(std::string_view text);

}  // namespace planemux
