// The files the wizard writes, read by start-up: every answer arrives exactly as typed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ComponentKinds.h"
#include "Main.h"
#include "controllers/AirplaneController.h"
#include "controllers/ConfigController.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "helpers/WizardDialogue.h"
#include "platform/ConsoleInput.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::BuilderCase;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::TempDirectory;

// Start and Stop succeed without opening anything, so the entry's fields can be examined without a
// network.
class RecordedInput : public IInput {
 public:
  // The type is a member of the base class and so cannot stand in the initializer list.
  explicit RecordedInput(std::string_view kind) { type = kind; }
  bool Start() override { return true; }
  bool Stop() override { return true; }
};

class RecordedOutput : public IOutput {
 public:
  RecordedOutput(std::string_view kind, IAirplaneController& controller) : controller_(controller) { type = kind; }
  bool Start() override { return true; }
  bool Stop() override { return true; }
  IAirplaneController& getAirportController() override { return controller_; }

 private:
  // Held by reference: the controller must outlive the output, which the fixture's member order
  // ensures.
  IAirplaneController& controller_;
};

// The program's own kinds, each building a component that only records its entry.
std::vector<ComponentKind> recordingKinds() {
  std::vector<ComponentKind> kinds = componentKinds();
  for (ComponentKind& kind : kinds) {
    // The lambdas capture this view by value; a reference to kind would dangle once the loop has
    // moved on.
    std::string_view word = kind.type;
    if (kind.side == Side::Input) {
      kind.buildInput = [word](const InputBuild&) { return std::make_unique<RecordedInput>(word); };
    } else {
      kind.buildOutput = [word](IAirplaneController& c) { return std::make_shared<RecordedOutput>(word, c); };
    }
  }
  return kinds;
}

// What a prompt asks for ("radius, miles [200]: " asks for "radius") and what it offers.
std::string keyOf(const std::string& prompt) { return prompt.substr(0, prompt.find_first_of(", [")); }
// Takes the text between " [" and the last "]: " and cuts it at the first bar: "port [9200|9243]:
// " shows 9200|9243 and yields 9200. Without a bar the whole text is the default. The prompt must
// contain " [".
std::string offeredDefault(const std::string& prompt) {
  auto open = prompt.find(" [") + 2;
  std::string shown = prompt.substr(open, prompt.rfind("]: ") - open);
  return shown.substr(0, shown.find('|'));
}

class WizardFileReadBackTest : public ::testing::TestWithParam<BuilderCase> {
 protected:
  // Runs the wizard on the typed lines, then builds the file it saved as start-up does.
  void runAndBuild(const std::string& typed) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Nothing reads yet, so the typed text has to fit into the pipe's buffer, or this write would
    // block for good. Closing the write end afterwards gives the wizard an end of input behind the
    // last line.
    ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(fds[1]);
    {
      // The block ends the capture and the keyboard before the descriptor is closed and the saved
      // file is built.
      ConsoleCapture quiet;
      ConsoleInput keyboard(fds[0]);
      ConfigController(false, kinds).process(keyboard);
    }
    ::close(fds[0]);
    main = std::make_unique<Main>(table, stats, kinds);
    main->build(readConfiguration(dir.file("c.json")));
  }

  // The order of these members matters: stats needs the clock, table needs both, and main refers
  // to table, stats and kinds. Being declared after them, main is destroyed before them.
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  std::vector<ComponentKind> kinds = recordingKinds();
  std::unique_ptr<Main> main;
  TempDirectory dir;
};

// Finds an answer where start-up put it: host, port and an input's color are members of their own,
// other keys are in params. The color test is settled at compile time, so an output type needs no
// such member.
template <typename Component>
std::optional<std::string> valueOf(const Component& component, const std::string& key) {
  if (key == "host") return component.host;
  if (key == "port") return component.port ? std::optional(std::to_string(*component.port)) : std::nullopt;
  if constexpr (std::is_same_v<Component, IInput>) {
    if (key == "color") return component.color;
  }
  return component.params.text(Setting{key});
}

template <typename Component>
void expectAnswers(const BuilderCase& builder, const Component& component) {
  EXPECT_EQ(component.type, builder.type);
  // Carries the decision about cacheInterval or user on to a later password prompt, so it must
  // live outside the loop.
  bool optionalWritten = false;
  for (std::size_t i = 0; i < builder.prompts.size(); ++i) {
    std::string key = keyOf(builder.prompts[i]);
    // An empty line accepts what the prompt offered, so the default is what the file must hold.
    // The prompts and typed answers are matched by index.
    std::string answer = builder.typed[i].empty() ? offeredDefault(builder.prompts[i]) : builder.typed[i];
    std::optional<std::string> expected = answer;
    // These two keys are left out of the file when their answer is empty, instead of being written
    // as empty text.
    if (key == "cacheInterval" || key == "user") {
      optionalWritten = !answer.empty();
      if (!optionalWritten) expected.reset();
    }
    // A password belongs to a user: without one it is expected to be absent, whatever was typed.
    if (key == "password" && !optionalWritten) expected.reset();
    EXPECT_EQ(valueOf(component, key), expected) << key;
  }
}

TEST_P(WizardFileReadBackTest, StartUpReadsEveryAnswerAsTyped) {
  runAndBuild(testing::builderSessionInput(GetParam(), dir.file("c.json")));
  if (GetParam().input) {
    // The automatic feed-information input follows unless the entry is one.
    ASSERT_EQ(main->inputList().size(), GetParam().type == "feed_info" ? 1u : 2u);
    expectAnswers(GetParam(), *main->inputList().front());
  } else {
    ASSERT_EQ(main->outputList().size(), 1u);
    expectAnswers(GetParam(), *main->outputList().front());
  }
}

INSTANTIATE_TEST_SUITE_P(Builders, WizardFileReadBackTest, ::testing::ValuesIn(testing::builderCases()),
                         [](const auto& param) { return std::string(param.param.label); });

// Text a builder has no case for: every control character, non-ASCII text and bytes that are not
// UTF-8 (read back as U+FFFD, so that the file stays readable).
TEST_F(WizardFileReadBackTest, ControlCharactersAndOtherScriptsSurviveMalformedBytesAreReplaced) {
  std::string controls;
  // Codes 1 to 31 without line feed and carriage return leave 29 characters; a line feed would end
  // the answer early.
  for (char c = 1; c < 0x20; ++c) {
    if (c != '\n' && c != '\r') controls.push_back(c);
  }
  std::string command = "\"" + controls + "\x7f\\ Zürich \xe2\x9c\x88 ";
  // Five empty lines accept the defaults of the geoevent prompts before the command is typed.
  runAndBuild("2\ngeoevent\n\n\n\n\n\n" + command + "\xff\xc3\n3\n" + dir.file("c.json") + "\n0\n");
  ASSERT_EQ(main->outputList().size(), 1u);
  // The byte ff never occurs in UTF-8, and c3 opens a sequence that the line end cuts off. Each is
  // replaced on its own, hence two U+FFFD, written ef bf bd.
  EXPECT_EQ(main->outputList().front()->params.values().at("command"), command + "\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace planemux
