#pragma once

#include <string_view>

namespace planemux {

// Equality of two texts ignoring the letter case of ASCII letters (type words, link names,
// configuration keys and the stop word are all ASCII).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace planemux
