#pragma once

#include <string>
#include <utility>
#include <vector>

namespace planemux {

// Request headers as name and value, in the order they are sent.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

}  // namespace planemux
