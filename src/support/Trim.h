#pragma once

#include <string_view>

namespace planemux {

// The text without its leading and trailing blanks and control characters (every character
// up to U+0020), as the JVM's trim() removes them.
constexpr std::string_view trimBlanksAndControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace planemux
