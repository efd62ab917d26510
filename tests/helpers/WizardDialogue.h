#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace planemux::testing {

// What the wizard prints, built line by line; `read()` marks where it reads an answer (in colour
// mode the answer's frame is written there).
class Transcript {
 public:
  explicit Transcript(bool colour) : colour_(colour) {}

  Transcript& line(std::string_view text) {
    text_.append(text);
    text_.push_back('\n');
    return *this;
  }
  Transcript& read() {
    if (colour_) text_ += "\x1b[32m\x1b[0m";
    readEnds_.push_back(text_.size());
    return *this;
  }
  Transcript& prompt(std::string_view text) { return line(text).read(); }
  Transcript& menu(std::string_view inputs = "NONE", std::string_view outputs = "NONE") {
    line("----- MAIN MENU -----").line("Inputs> " + std::string(inputs)).line("Outputs> " + std::string(outputs));
    line("").line("Enter command [1 - add input, 2 - add output, 3 - save JSON configuration, 0 - exit]: ");
    return read();
  }
  Transcript& inputTypePrompt() {
    return prompt("Enter input type [adsb_exchange|avr|beast_tcp|feed_info|opensky|rtl_tcp|sbs_tcp|sbs3_tcp]: ");
  }
  Transcript& outputTypePrompt() {
    return prompt("Enter output type [bonjour|elasticsearch|gdl90|geoevent|kml|lametric|realtime|rest|smartwatch]: ");
  }
  Transcript& save() {
    return line("Saving JSON configuration>").prompt("File name [config.json]: ").line("File written successfully");
  }

  const std::string& text() const { return text_; }
  // Where the text stands after each read, in order.
  const std::vector<std::size_t>& readEnds() const { return readEnds_; }

 private:
  bool colour_;
  std::string text_;
  std::vector<std::size_t> readEnds_;
};

// One builder's dialogue: the lines it prints before its first question, its prompt lines, the
// answers typed to them and the entry it must add.
struct BuilderCase {
  const char* label;
  bool input;
  std::string type;
  std::vector<std::string> header;
  std::vector<std::string> prompts;
  std::vector<std::string> typed;
  std::string entry;
};

// Test names and messages show the label.
void PrintTo(const BuilderCase& builder, std::ostream* out);

// Every builder with its defaults and with typed answers.
const std::vector<BuilderCase>& builderCases();

// The lines typed to add one entry of the kind with every default accepted.
std::string addWithDefaults(const std::string& type);
// The entry that gives.
const std::string& defaultEntry(const std::string& type);

// The lines typed for a session that adds the case's entry, saves it under `fileName` and exits.
std::string builderSessionInput(const BuilderCase& builder, const std::string& fileName);
// What that session prints.
Transcript builderSessionTranscript(const BuilderCase& builder, bool colour);
// The file that session writes.
std::string builderSessionFile(const BuilderCase& builder);

}  // namespace planemux::testing
