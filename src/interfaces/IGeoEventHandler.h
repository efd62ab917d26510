#pragma once

#include <memory>
#include <vector>

#include "support/Json.h"

namespace planemux {

class Airplane;
class GeoEvent;

// Consumer of positions freshly resolved from Mode S CPR frames. Process runs on the decoding
// thread, which may hold the aircraft table (AirplaneHold): it must only take note of the pair
// and return at once, calling nothing of the table.
class IGeoEventHandler {
 public:
  virtual ~IGeoEventHandler() = default;
  virtual bool Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>& event) = 0;
  // The handler's definition as the mobile app shows it.
  virtual Json getJson() const = 0;
};

using GeoEventHandlers = std::vector<std::shared_ptr<IGeoEventHandler>>;

}  // namespace planemux
