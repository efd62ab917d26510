/*
 * Builds the sender fields and the target string for push outputs.
 */
#include "outputs/PushBody.h"

#include <fmt/format.h>

#include "interfaces/IAirplaneController.h"

namespace planemux {

void addPushIdentity(Json& body, const std::optional<std::string>& userKey) {
  body["client"] = PUSH_CLIENT;
  if (userKey) body["user_key"] = *userKey;
}

std::string pushTarget(const std::optional<std::string>& host, const std::optional<std::int64_t>& port,
                       const std::optional<std::string>& path) {
  // Host "a", port 80 and path "/in" give "a:80//in"; without a path the result is "a:80/null".
  return fmt::format("{}:{}/{}", host.value_or("null"), port ? std::to_string(*port) : "null", path.value_or("null"));
}

}  // namespace planemux
