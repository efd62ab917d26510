/*
 * Keeps one process-wide name-to-value map behind one mutex, which get, set and clear each hold
 * for their whole access. applyArguments feeds the map through set and hands back the other
 * arguments in order.
 */
#include "support/Properties.h"

#include <map>
#include <mutex>

namespace planemux {
namespace {

std::mutex& propertiesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, std::string, std::less<>>& properties() {
  static std::map<std::string, std::string, std::less<>> values;
  return values;
}

}  // namespace

std::optional<std::string> Properties::get(std::string_view name) {
  std::lock_guard lock(propertiesMutex());
  auto found = properties().find(name);
  if (found == properties().end()) return std::nullopt;
  // A copy is returned, so the result stays valid after the lock is released and the entry is
  // replaced or cleared.
  return found->second;
}

void Properties::set(std::string_view name, std::string_view value) {
  std::lock_guard lock(propertiesMutex());
  properties()[std::string(name)] = std::string(value);
}

void Properties::clear() {
  std::lock_guard lock(propertiesMutex());
  properties().clear();
}

std::vector<std::string> Properties::applyArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> rest;
  for (const auto& argument : arguments) {
    // A lone "-D" has no name and stays among the returned arguments.
    if (argument.size() > 2 && argument.starts_with("-D")) {
      std::string_view definition = std::string_view(argument).substr(2);
      // Only the first '=' splits: -Da=b=c sets a to "b=c".
      auto eq = definition.find('=');
      if (eq == std::string_view::npos) {
        set(definition, "");
      } else {
        set(definition.substr(0, eq), definition.substr(eq + 1));
      }
    } else {
      rest.push_back(argument);
    }
  }
  return rest;
}

}  // namespace planemux
