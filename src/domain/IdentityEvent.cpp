/*
 * Gives a squawk event its text form, repeat test and JSON form.
 */
#include "domain/IdentityEvent.h"

#include <fmt/format.h>

namespace planemux {

// No zero padding is added: code 0021, held as 21, prints as "Squawk: 21".
std::string IdentityEvent::toString() const { return fmt::format("Squawk: {}", squawk); }

bool IdentityEvent::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const IdentityEvent&>(other);
  return that.squawk == squawk;
}

Json IdentityEvent::toJson() const {
  Json json;
  json["type"] = "identity_event";
  json["timestamp"] = timestamp.load() / 1000;
  json["squawk"] = squawk;
  return json;
}

}  // namespace planemux
