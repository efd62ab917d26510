#pragma once

#include <string>
#include <string_view>

namespace planemux {

// Text from outside made safe for XML and HTML, in element text and in quoted attribute values:
// & < > " ' become entities, control characters that XML cannot carry are dropped, and bytes that
// are not well-formed UTF-8 become U+FFFD. Letters, digits and blanks come out unchanged.
std::string escapeMarkup(std::string_view text);

// A URL path segment or query value: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string percentEncode(std::string_view text);

}  // namespace planemux
