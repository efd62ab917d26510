/*
 * Builds the JSON text of one wizard entry from its questions and the answers given. Keys and
 * string values pass through jsonString, while a port is inserted as it stands, so it must have
 * gone through portNumber first.
 */
#include "controllers/wizard/EntryText.h"

#include <charconv>
#include <cstdint>

#include "support/Json.h"

namespace planemux::wizard {
namespace {

constexpr std::string_view BLANKS = " \t";

std::string member(std::string_view key, std::string_view value) { return jsonString(key) + ":" + jsonString(value); }

}  // namespace

std::string jsonString(std::string_view text) {
  // Only strings here, so the library's own writer serves: it can replace what a console gave
  // as malformed UTF-8, which start-up would refuse to read.
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> portNumber(std::string_view answer) {
  auto first = answer.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return std::nullopt;
  answer = answer.substr(first, answer.find_last_not_of(BLANKS) - first + 1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  // The whole answer must be consumed, so "80a" is refused, as is an empty or out-of-range number.
  if (error != std::errc() || end != answer.data() + answer.size()) return std::nullopt;
  // Written anew from the value because JSON allows no leading zeros: " 0080 " becomes "80".
  return std::to_string(value);
}

std::string entryText(const ComponentKind& kind, std::span<const std::string> answers) {
  const WizardEntry& wizard = *kind.wizard;
  std::string text = "{ " + member("type", kind.type) + ", " + member("name", wizard.name);
  bool optionalWritten = false;
  for (std::size_t i = 0; i < wizard.questions.size(); ++i) {
    const Question& question = wizard.questions[i];
    // Not bounds-checked: there must be at least as many answers as questions.
    const std::string& answer = answers[i];
    switch (question.member) {
      case Member::Text: text += ", " + member(question.key, answer); break;
      case Member::Port: text += ", " + jsonString(question.key) + ":" + answer; break;
      case Member::Optional:
        // Set on empty answers as well, so a Secret is dropped when the Optional before it was
        // left empty, even if an earlier Optional was written.
        optionalWritten = !answer.empty();
        if (optionalWritten) text += ", " + member(question.key, answer);
        break;
      case Member::Secret:
        if (optionalWritten) text += ", " + member(question.key, answer);
        break;
    }
  }
  return text + " }";
}

}  // namespace planemux::wizard
