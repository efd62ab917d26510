#pragma once

#include <string>
#include <string_view>

namespace planemux {

// Standard Base64 (RFC 4648 section 4): the standard alphabet, "=" padding, no line breaks.
std::string base64Encode(std::string_view bytes);

// "Basic " + base64Encode(user ":" password), the value of an Authorization header.
std::string basicAuthorization(std::string_view user, std::string_view password);

}  // namespace planemux
