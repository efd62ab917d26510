#pragma once

#include <string>
#include <string_view>

namespace planemux {

// Text that came from outside (a datagram, a peer's line) made fit for one console or log line,
// so that a peer cannot move the cursor or rewrite the operator's terminal: every C0 control
// character, DEL, every C1 control and every byte that is not part of well-formed UTF-8 is
// written as "\x" and two upper-case hexadecimal digits per byte. Printable text, ASCII or not,
// is unchanged.
std::string escapeForConsole(std::string_view outside);

}  // namespace planemux
