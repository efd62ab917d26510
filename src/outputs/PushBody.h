#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/JsonWriter.h"
#include "support/Settings.h"

namespace planemux {

// The keys of the snapshot and event pushes' entries.
inline constexpr Setting PUSH_URL{"url"};
inline constexpr Setting USER_KEY{"user_key"};

// The name every push body and notification gives as its sender.
inline constexpr const char* PUSH_CLIENT = "Trackiva";

// Writes "client" and, when the entry has a "user_key" (an empty one too), that key into the
// object open in `body`.
void writePushIdentity(JsonWriter& body, const std::optional<std::string>& userKey);

// "host":"port"/"url" as the entry gives them, nothing added or removed; a missing part is "null".
std::string pushTarget(const std::optional<std::string>& host, const std::optional<std::int64_t>& port,
                       const std::optional<std::string>& path);

}  // namespace planemux
