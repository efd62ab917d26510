#include "support/Format.h"

#include <fmt/format.h>

#include <cmath>

namespace planemux {

// fmt ignores the C and C++ locales unless asked to use them.
std::string formatFixed6(double value) { return fmt::format("{:.6f}", value); }

std::string formatFixed(double value, int decimals) {
  if (std::isfinite(value) && decimals >= 0 && decimals <= 15) {
    // A tie is value * 2 * 10^decimals being an odd whole number, the product exact.
    const double scale = 2.0 * std::pow(10.0, decimals);
    const double product = value * scale;
    const bool exact = std::fma(value, scale, -product) == 0.0;
    if (exact && std::nearbyint(product) == product && std::fmod(product, 2.0) != 0.0) {
      value = std::nextafter(value, value > 0 ? INFINITY : -INFINITY);
    }
  }
  return fmt::format("{:.{}f}", value, decimals);
}

// By hand rather than through fmt: every aircraft document starts with it.
std::string formatHex6(std::int32_t value) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  auto bits = static_cast<std::uint32_t>(value);
  std::size_t length = 6;
  while (length < 8 && (bits >> (4 * length)) != 0) ++length;
  std::string text(length, '0');
  for (std::size_t i = length; i-- > 0; bits >>= 4) text[i] = HEX[bits & 0xF];
  return text;
}

}  // namespace planemux
