#pragma once

#include <optional>
#include <string_view>

namespace planemux {

// The bytes of an embedded resource ("planemux.json", "aircrafts.csv", ...), or none.
// The data lives for the whole process.
std::optional<std::string_view> findResource(std::string_view name);

}  // namespace planemux
