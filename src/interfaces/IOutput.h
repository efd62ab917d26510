#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/ILifeCycle.h"
#include "support/Settings.h"

namespace planemux {

class IAirplaneController;

// Base of every output. The fields are filled from the configuration entry on the main thread
// before anything starts, and only read afterwards.
class IOutput : public ILifeCycle {
 public:
  std::string type;
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  EntrySettings params;

  virtual IAirplaneController& getAirportController() = 0;
  // Whether somebody is there to be served; only the mobile-app service can say no.
  virtual bool hasClient() { return true; }

  // The name as the start and stop lines show it.
  std::string displayName() const { return name.value_or("null"); }
};

}  // namespace planemux
