/*
 * Reads single settings out of an entry's map: text() tells a missing key from an empty one, and
 * the other three methods build on it.
 */
#include "support/Settings.h"

namespace planemux {

std::optional<std::string> EntrySettings::text(const Setting& setting) const {
  // Values compares only std::string keys, so the string_view has to be copied for the look-up.
  const auto found = values_.find(std::string(setting.key));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> EntrySettings::nonEmpty(const Setting& setting) const {
  auto value = text(setting);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::string EntrySettings::textOr(const Setting& setting) const {
  return text(setting).value_or(std::string(setting.fallback));
}

std::string EntrySettings::nonEmptyOr(const Setting& setting) const {
  return nonEmpty(setting).value_or(std::string(setting.fallback));
}

}  // namespace planemux
