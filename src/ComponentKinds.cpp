#include "ComponentKinds.h"

namespace planemux {

// One line per kind: {"type_word", [](const InputBuild& b) { return std::make_unique<...>(...); }}.
const std::vector<InputKind>& inputKinds() {
  static const std::vector<InputKind> kinds{};
  return kinds;
}

// One line per kind: {"type_word", [](IAirplaneController& c) { return std::make_shared<...>(c); }}.
const std::vector<OutputKind>& outputKinds() {
  static const std::vector<OutputKind> kinds{};
  return kinds;
}

}  // namespace planemux
