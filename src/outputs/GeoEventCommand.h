#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace planemux {

// The geo trigger's command template and its placeholders.
namespace geocommand {

// Placeholder and value text, for example {"{icao24}", "4840D6"}.
using Values = std::vector<std::pair<std::string_view, std::string>>;

// The words of the template, split at each single space (empty words at the end dropped): with
// three words or more, word 1, word 2 and the rest joined again as one argument (a shell, -c and
// its script); with fewer, the whole template as the program alone.
std::vector<std::string> splitTemplate(std::string_view commandTemplate);

// Every placeholder of `text` replaced by its value in one pass: inserted text is not searched again.
std::string expand(std::string_view text, const Values& values);

// A text value from outside as it may enter a command: only ASCII letters, digits, blanks, '-'
// and '.' are kept.
std::string keepSafeCharacters(std::string_view text);

}  // namespace geocommand
}  // namespace planemux
