#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/ILifeCycle.h"
#include "support/Settings.h"

namespace planemux {

class IOutput;

// Base of every feed input. The fields are filled from the configuration entry on the main
// thread before anything starts (linkedOutput just before Start), and only read afterwards.
class IInput : public ILifeCycle {
 public:
  std::string type;
  std::optional<std::string> name;
  std::optional<std::string> linkName;
  IOutput* linkedOutput = nullptr;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  std::optional<std::string> color;
  EntrySettings params;

  std::string displayName() const { return name.value_or("null"); }
};

}  // namespace planemux
