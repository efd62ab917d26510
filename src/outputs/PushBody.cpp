#include "outputs/PushBody.h"

#include <fmt/format.h>

namespace planemux {

void writePushIdentity(JsonWriter& body, const std::optional<std::string>& userKey) {
  body.key("client").string(PUSH_CLIENT);
  if (userKey) body.key("user_key").string(*userKey);
}

std::string pushTarget(const std::optional<std::string>& host, const std::optional<std::int64_t>& port,
                       const std::optional<std::string>& path) {
  // Host "a", port 80 and path "/in" give "a:80//in"; without a path the result is "a:80/null".
  return fmt::format("{}:{}/{}", host.value_or("null"), port ? std::to_string(*port) : "null", path.value_or("null"));
}

}  // namespace planemux
