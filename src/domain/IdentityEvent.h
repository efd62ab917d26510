#pragma once

#include "domain/ADSBEvent.h"

namespace planemux {

// Mode A identity (squawk).
class IdentityEvent final : public ADSBEvent {
 public:
  IdentityEvent(std::int64_t timestampMs, std::int32_t squawkValue)
      : ADSBEvent(timestampMs), squawk(squawkValue) {}

  EventKind kind() const override { return EventKind::Identity; }
  std::string toString() const override;
  bool isEqual(const ADSBEvent& other) const override;
  Json toJson() const override;

  const std::int32_t squawk;  // four octal digits read as a decimal number: 7700
};

}  // namespace planemux
