#pragma once

#include <cstdint>
#include <string>

namespace planemux {

// "%f": fixed point, six decimals, always a "." whatever the locale.
std::string formatFixed6(double value);

// Fixed point with `decimals` digits after a "."; a value exactly halfway between two results
// takes the one farther from zero, as the JVM's formatter does ("%.02f" of 0.125 is 0.13).
std::string formatFixed(double value, int decimals);

// "%06X" of a 32-bit address: at least six upper-case hexadecimal digits; a negative value
// shows its two's complement, never a minus sign.
std::string formatHex6(std::int32_t value);

}  // namespace planemux
