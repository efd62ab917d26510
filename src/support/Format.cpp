#include "support/Format.h"

#include <fmt/format.h>

namespace planemux {

// fmt ignores the C and C++ locales unless asked to use them.
std::string formatFixed6(double value) { return fmt::format("{:.6f}", value); }

std::string formatHex6(std::int32_t value) { return fmt::format("{:06X}", static_cast<std::uint32_t>(value)); }

}  // namespace planemux
