#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "interfaces/IAirplaneController.h"
#include "interfaces/IInput.h"
#include "interfaces/IOutput.h"

namespace planemux {

// What start-up hands to the builder of an input: the aircraft table for its decoder and the
// two properties read for its configuration entry.
struct InputBuild {
  IAirplaneController& controller;
  std::int32_t bufferSize;
  std::int32_t processingThreads;
};

// One kind of input: its type word and how to build it (the input sets its own `type`).
struct InputKind {
  std::string_view type;
  std::function<std::unique_ptr<IInput>(const InputBuild&)> build;
};

// One kind of output: its type word and how to build it with the aircraft table, including the
// kind's extra step (the table keeping every event before a "rest" output, a geo trigger
// registering itself as a handler).
struct OutputKind {
  std::string_view type;
  std::function<std::shared_ptr<IOutput>(IAirplaneController&)> build;
};

// The type word of the feed-information input, which start-up adds when no entry names it.
inline constexpr std::string_view FEED_INFO_TYPE = "feed_info";

// The kinds this program builds, in the order their type words are tested. A configuration
// entry of any other type is skipped.
const std::vector<InputKind>& inputKinds();
const std::vector<OutputKind>& outputKinds();

}  // namespace planemux
