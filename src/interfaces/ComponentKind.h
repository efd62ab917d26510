#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "interfaces/IInput.h"
#include "interfaces/IOutput.h"
#include "support/Settings.h"

namespace planemux {

class IAirplaneController;

enum class Side { Input, Output };

// How a wizard answer becomes a member of the entry.
enum class Member {
  Text,      // always written, as a JSON string
  Port,      // always written, as a JSON integer; asked again until it is one
  Optional,  // written only when the answer is not empty
  Secret,    // not echoed; written only together with the Optional member before it
};

// One wizard question: the prompt line is label + " [" + shown + "]: ", and the default answer
// is the first "|"-separated alternative of the shown text.
struct Question {
  std::string_view key;
  std::string_view label;
  std::string_view shown;
  Member member = Member::Text;
};

constexpr std::string_view defaultAnswer(const Question& question) {
  return question.shown.substr(0, question.shown.find('|'));
}

// What the wizard offers for a kind. `group` is the kind's place in the menu summaries and in
// the saved file; the kinds of one group come in the order of their first entries.
struct WizardEntry {
  int group = 0;
  std::string_view name;
  std::span<const std::string_view> info;
  std::span<const Question> questions;
};

// What start-up hands to the builder of an input: the aircraft table for its decoder and the
// two properties read for its configuration entry.
struct InputBuild {
  IAirplaneController& controller;
  std::int32_t bufferSize;
  std::int32_t processingThreads;
};

// One kind of configuration entry, the only place that says what the kind is: its type word,
// the settings its component reads, what the wizard asks for it, and how start-up builds it
// (with the kind's extra step, such as the table keeping every event before a "rest" output).
struct ComponentKind {
  std::string_view type;
  Side side;
  // Every key of the entry that the component reads, "host", "port" and "color" included.
  std::span<const Setting> settings;
  // None for a kind that the wizard does not offer.
  std::optional<WizardEntry> wizard;
  // The one that matches `side`.
  std::function<std::unique_ptr<IInput>(const InputBuild&)> buildInput;
  std::function<std::shared_ptr<IOutput>(IAirplaneController&)> buildOutput;
};

}  // namespace planemux
