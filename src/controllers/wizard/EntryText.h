#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "interfaces/ComponentKind.h"

namespace planemux::wizard {

// The text as a JSON string: quotes, backslashes and control characters escaped, malformed
// UTF-8 replaced by U+FFFD, every other character as typed.
std::string jsonString(std::string_view text);

// The port answer as a JSON integer, or none when it is not a decimal 64-bit integer (blanks
// around it aside), which start-up could not read as the port.
std::optional<std::string> portNumber(std::string_view answer);

// The entry: { "type":..., "name":..., then one member per question as its Member says }.
// The kind is one the wizard offers; `answers` holds one answer per question, in order, the port already as portNumber
// gave it.
std::string entryText(const ComponentKind& kind, std::span<const std::string> answers);

}  // namespace planemux::wizard
