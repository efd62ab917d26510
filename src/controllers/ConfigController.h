#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/wizard/EntryCollection.h"
#include "interfaces/ComponentKind.h"

namespace planemux {

class ConsoleInput;

// Standard input ended while the wizard waited for an answer: the wizard ends.
class ConsoleEnded : public std::runtime_error {
 public:
  ConsoleEnded() : std::runtime_error("end of console input") {}
};

// The configuration wizard: a console dialogue that collects input and output entries and saves
// them as a configuration file, as often and under as many names as asked. Runs on the main
// thread alone, before anything else has started. Lines go to the console, answers come from
// the console reader.
class ConfigController {
 public:
  // Green text, written before each answer in colour mode.
  static constexpr std::string_view ANSWER_COLOUR = "\x1b[32m";

  // Offers the kinds of `kinds` that have a wizard entry.
  ConfigController(bool colorMode, const std::vector<ComponentKind>& kinds);

  // The dialogue on standard input, until "0", the end of input or a failed read at a type prompt.
  void process();
  void process(ConsoleInput& console);

  // Prints the menu with the summaries and reads one command.
  std::string getMainMenu(ConsoleInput& console);
  // One answer: the line as typed, or the default when it is empty; in colour mode framed by
  // `colour` and the reset sequence. Throws ConsoleEnded at the end of input and
  // std::system_error when reading fails.
  std::string readString(ConsoleInput& console, std::string_view colour, const std::string& defaultAnswer);
  // Asks for the file name and writes every entry collected so far.
  void writeJsonConfig(ConsoleInput& console);

  // Each asks the questions of its kind and adds one entry; a failed read adds nothing.
  void getInputAdsbExchange(ConsoleInput& console);
  void getInputAVRTcp(ConsoleInput& console);
  void getInputBeastTcp(ConsoleInput& console);
  void getInputFeedInfo(ConsoleInput& console);
  void getInputOpenSky(ConsoleInput& console);
  void getInputRtlTcp(ConsoleInput& console);
  void getInputSbs3Tcp(ConsoleInput& console);
  void getInputSbsTcp(ConsoleInput& console);
  void getOutputBonjour(ConsoleInput& console);
  void getOutputElasticsearch(ConsoleInput& console);
  void getOutputGdl90(ConsoleInput& console);
  void getOutputGeoevent(ConsoleInput& console);
  void getOutputKml(ConsoleInput& console);
  void getOutputLametric(ConsoleInput& console);
  void getOutputRealtime(ConsoleInput& console);
  void getOutputRest(ConsoleInput& console);
  void getOutputSmartWatch(ConsoleInput& console);

 private:
  // Answers false when the wizard must end.
  bool addOfType(ConsoleInput& console, Side side);
  void addEntry(ConsoleInput& console, Side side, std::string_view type);
  std::string ask(ConsoleInput& console, const Question& question);
  std::string configurationText() const;

  const std::vector<ComponentKind>& kinds_;
  wizard::EntryCollection inputEntries_;
  wizard::EntryCollection outputEntries_;
  bool colorMode_;
};

}  // namespace planemux
