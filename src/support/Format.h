#pragma once

#include <cstdint>
#include <string>

namespace planemux {

// "%f": fixed point, six decimals, always a "." whatever the locale.
std::string formatFixed6(double value);

// "%06X": at least six upper-case hexadecimal digits.
std::string formatHex6(std::int64_t value);

}  // namespace planemux
