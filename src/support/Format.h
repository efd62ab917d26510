#pragma once

#include <cstdint>
#include <string>

namespace planemux {

// "%f": fixed point, six decimals, always a "." whatever the locale.
std::string formatFixed6(double value);

// "%06X" of a 32-bit address: at least six upper-case hexadecimal digits; a negative value
// shows its two's complement, never a minus sign.
std::string formatHex6(std::int32_t value);

}  // namespace planemux
