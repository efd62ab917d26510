#pragma once

#include <string>
#include <string_view>

namespace planemux {

// Text from the network made safe for one console line: control characters (C0, DEL and C1)
// are written as "\r", "\n", "\t" or "\xHH" and bytes that are not UTF-8 as "\xHH", so a peer
// can neither break the line nor send the terminal commands. Printable UTF-8 stays as it is.
std::string consoleSafe(std::string_view text);

}  // namespace planemux
