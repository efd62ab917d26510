/*
 * Looks an embedded file up by exact name in the generated table; the first match wins.
 */
#include "support/Resources.h"

#include "support/ResourceTable.h"

namespace planemux {

std::optional<std::string_view> findResource(std::string_view name) {
  for (const auto& entry : resources::table()) {
    if (entry.name == name) return entry.data;
  }
  return std::nullopt;
}

}  // namespace planemux
