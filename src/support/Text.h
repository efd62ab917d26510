#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace planemux {

// Equality of two texts ignoring the letter case of ASCII letters (type words, link names,
// configuration keys and the stop word are all ASCII).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// The fields of a line split at every comma, without quoting, as the JVM's split(",") gives
// them: empty fields at the very end are dropped, but a line without any comma is one field,
// even when it is empty. The views point into `line`.
std::vector<std::string_view> splitAtCommas(std::string_view line);

// The text as a UTF-8 decoder reads it: each maximal malformed part of a sequence (a byte that
// cannot start one, or the valid start of a sequence cut short) becomes one U+FFFD, as the
// Unicode standard recommends; well-formed text comes back unchanged.
std::string replaceMalformedUtf8(std::string_view text);

}  // namespace planemux
