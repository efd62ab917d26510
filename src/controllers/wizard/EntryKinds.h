#pragma once

#include <span>
#include <string_view>

namespace planemux::wizard {

enum class Side { Input, Output };

// How an answer becomes a member of the entry.
enum class Member {
  Text,      // always written, as a JSON string
  Port,      // always written, as a JSON integer; asked again until it is one
  Optional,  // written only when the answer is not empty
  Secret,    // not echoed; written only together with the Optional member before it
};

// One question: the prompt line is label + " [" + shown + "]: ", and the default answer is the
// first "|"-separated alternative of the shown text.
struct Question {
  std::string_view key;
  std::string_view label;
  std::string_view shown;
  Member member = Member::Text;
};

// One kind of entry the wizard offers. `group` is the kind's place in the menu summaries and in
// the saved file; the kinds of one group come in the order of their first entries.
struct EntryKind {
  std::string_view type;
  Side side;
  int group;
  std::string_view name;
  std::span<const std::string_view> info;
  std::span<const Question> questions;
};

std::string_view defaultAnswer(const Question& question);

// The kind with this type word on that side (exact match), or null.
const EntryKind* findEntryKind(Side side, std::string_view type);

}  // namespace planemux::wizard
