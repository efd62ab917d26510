#include "controllers/ConfigController.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "controllers/wizard/EntryText.h"
#include "platform/ConsoleInput.h"
#include "platform/Files.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {
namespace {

constexpr std::string_view RESET_COLOUR = "\x1b[0m";
// A console that fails this many times in a row at the menu is given up.
constexpr int MENU_READ_FAILURES_LIMIT = 3;
constexpr std::string_view BAD_PORT = "ERROR> port must be a whole number";

using Builder = void (ConfigController::*)(ConsoleInput&);

// Maps a typed name to the member function that builds it. The maps are made once, on first use,
// and their keys view string literals, which live as long as the program. A new type needs an
// entry here, its name in the prompt of addOfType and a kind that findEntryKind knows.
const std::map<std::string_view, Builder>& builders(Side side) {
  static const std::map<std::string_view, Builder> inputs{{"adsb_exchange", &ConfigController::getInputAdsbExchange},
                                                          {"avr", &ConfigController::getInputAVRTcp},
                                                          {"beast_tcp", &ConfigController::getInputBeastTcp},
                                                          {"feed_info", &ConfigController::getInputFeedInfo},
                                                          {"opensky", &ConfigController::getInputOpenSky},
                                                          {"rtl_tcp", &ConfigController::getInputRtlTcp},
                                                          {"sbs3_tcp", &ConfigController::getInputSbs3Tcp},
                                                          {"sbs_tcp", &ConfigController::getInputSbsTcp}};
  static const std::map<std::string_view, Builder> outputs{{"bonjour", &ConfigController::getOutputBonjour},
                                                           {"elasticsearch", &ConfigController::getOutputElasticsearch},
                                                           {"gdl90", &ConfigController::getOutputGdl90},
                                                           {"geoevent", &ConfigController::getOutputGeoevent},
                                                           {"kml", &ConfigController::getOutputKml},
                                                           {"lametric", &ConfigController::getOutputLametric},
                                                           {"realtime", &ConfigController::getOutputRealtime},
                                                           {"rest", &ConfigController::getOutputRest},
                                                           {"smartwatch", &ConfigController::getOutputSmartWatch}};
  return side == Side::Input ? inputs : outputs;
}

void printError(const std::exception& error) { Console::line(describeError(error)); }

}  // namespace

ConfigController::ConfigController(bool colorMode, const std::vector<ComponentKind>& kinds)
    : kinds_(kinds), colorMode_(colorMode) {}

void ConfigController::process() {
  ConsoleInput console;
  process(console);
}

void ConfigController::process(ConsoleInput& console) {
  int failedReads = 0;
  while (true) {
    std::string command;
    try {
      command = getMainMenu(console);
      // Only failures in a row count, so one good read clears the earlier ones.
      failedReads = 0;
    } catch (const ConsoleEnded&) {
      return;
    } catch (const std::exception& error) {
      printError(error);
      // The third failure in a row gives up. After the first or second, command is still empty,
      // matches none of the tests below and the menu is shown again.
      if (++failedReads == MENU_READ_FAILURES_LIMIT) return;
    }
    if (command == "0") return;
    // A false answer means the console ended or the type could not be read, so the dialogue stops
    // and unsaved entries are lost.
    if (command == "1" && !addOfType(console, Side::Input)) return;
    if (command == "2" && !addOfType(console, Side::Output)) return;
    if (command == "3") {
      try {
        writeJsonConfig(console);
      } catch (const ConsoleEnded&) {
        return;
      }
    }
  }
}

// The default answer is empty and matches no command, so pressing Enter just shows the menu again.
std::string ConfigController::getMainMenu(ConsoleInput& console) {
  Console::line("----- MAIN MENU -----");
  Console::line("Inputs> " + inputEntries_.summary());
  Console::line("Outputs> " + outputEntries_.summary());
  Console::line("");
  Console::line("Enter command [1 - add input, 2 - add output, 3 - save JSON configuration, 0 - exit]: ");
  return readString(console, ANSWER_COLOUR, "");
}

// An empty line gives the default, while no line at all means the end of the console and throws
// ConsoleEnded. Keeping the two apart matters: otherwise a closed console would accept defaults
// forever.
std::string ConfigController::readString(ConsoleInput& console, std::string_view colour,
                                         const std::string& defaultAnswer) {
  if (colorMode_) Console::text(colour);
  std::optional<std::string> line;
  try {
    line = console.readLine();
  } catch (...) {
    // The colour is reset on the failing path too, or the error printed by the caller and
    // everything after it would stay coloured.
    if (colorMode_) Console::text(RESET_COLOUR);
    throw;
  }
  if (colorMode_) Console::text(RESET_COLOUR);
  if (!line) throw ConsoleEnded();
  return line->empty() ? defaultAnswer : *line;
}

bool ConfigController::addOfType(ConsoleInput& console, Side side) {
  Console::line(
      side == Side::Input
          ? "Enter input type [adsb_exchange|avr|beast_tcp|feed_info|opensky|rtl_tcp|sbs_tcp|sbs3_tcp]: "
          : "Enter output type [bonjour|elasticsearch|gdl90|geoevent|kml|lametric|realtime|rest|smartwatch]: ");
  try {
    std::string type = readString(console, ANSWER_COLOUR, "");
    const auto& known = builders(side);
    // An unknown name builds nothing and still answers true, so the user returns to the menu.
    // Errors while answering questions are handled inside addEntry; the general handler below
    // mainly meets a failed read of the type.
    if (auto found = known.find(type); found != known.end()) (this->*found->second)(console);
    return true;
  } catch (const ConsoleEnded&) {
    return false;
  } catch (const std::exception& error) {
    printError(error);
    return false;
  }
}

std::string ConfigController::ask(ConsoleInput& console, const Question& question) {
  std::string prompt = std::string(question.label) + " [" + std::string(question.shown) + "]: ";
  std::string fallback(defaultAnswer(question));
  if (question.member == Member::Secret) {
    // Off before the prompt shows, so an answer typed as soon as it shows is not echoed either.
    auto hidden = console.withoutEcho();
    Console::line(prompt);
    return readString(console, ANSWER_COLOUR, fallback);
  }
  while (true) {
    Console::line(prompt);
    std::string answer = readString(console, ANSWER_COLOUR, fallback);
    if (question.member != Member::Port) return answer;
    if (auto port = wizard::portNumber(answer)) return *port;
    Console::line(BAD_PORT);
  }
}

// Every answer is read before anything is added: an entry is added whole or not at all.
void ConfigController::addEntry(ConsoleInput& console, Side side, std::string_view type) {
  const auto kind = std::find_if(kinds_.begin(), kinds_.end(), [&](const ComponentKind& candidate) {
    return candidate.side == side && candidate.type == type && candidate.wizard;
  });
  if (kind == kinds_.end()) return;
  Console::line(std::string(side == Side::Input ? "New input> " : "New output> ") + std::string(type));
  for (std::string_view line : kind->wizard->info) Console::line(line);
  std::vector<std::string> answers;
  try {
    for (const auto& question : kind->wizard->questions) answers.push_back(ask(console, question));
  } catch (const ConsoleEnded&) {
    throw;
  } catch (const std::exception& error) {
    printError(error);
    return;
  }
  (side == Side::Input ? inputEntries_ : outputEntries_).add(*kind, wizard::entryText(*kind, answers));
}

// The joined entries are placed between the brackets as they stand, with no quoting or escaping
// here, so each one must already be valid JSON.
std::string ConfigController::configurationText() const {
  return "{ \"input\" : [ " + inputEntries_.joined() + " ], \"output\" : [ " + outputEntries_.joined() + " ] }";
}

void ConfigController::writeJsonConfig(ConsoleInput& console) {
  Console::line("Saving JSON configuration>");
  Console::line("File name [config.json]: ");
  try {
    // An empty answer saves to config.json, the name shown in the prompt.
    std::string fileName = readString(console, ANSWER_COLOUR, "config.json");
    writePrivateFile(fileName, configurationText());
  } catch (const ConsoleEnded&) {
    throw;
  } catch (const std::exception& error) {
    // A failed save leaves the entries in memory, so the user can choose 3 again and give another
    // file name.
    printError(error);
    return;
  }
  Console::line("File written successfully");
}

// These functions differ only in side and name. The name must equal the key in builders, since
// addEntry uses it to find the questions and shows it in the heading.
void ConfigController::getInputAdsbExchange(ConsoleInput& console) { addEntry(console, Side::Input, "adsb_exchange"); }
void ConfigController::getInputAVRTcp(ConsoleInput& console) { addEntry(console, Side::Input, "avr"); }
void ConfigController::getInputBeastTcp(ConsoleInput& console) { addEntry(console, Side::Input, "beast_tcp"); }
void ConfigController::getInputFeedInfo(ConsoleInput& console) { addEntry(console, Side::Input, "feed_info"); }
void ConfigController::getInputOpenSky(ConsoleInput& console) { addEntry(console, Side::Input, "opensky"); }
void ConfigController::getInputRtlTcp(ConsoleInput& console) { addEntry(console, Side::Input, "rtl_tcp"); }
void ConfigController::getInputSbs3Tcp(ConsoleInput& console) { addEntry(console, Side::Input, "sbs3_tcp"); }
void ConfigController::getInputSbsTcp(ConsoleInput& console) { addEntry(console, Side::Input, "sbs_tcp"); }
// The output functions pass Side::Output, which decides both where the kind is looked up and which
// list receives the entry.
void ConfigController::getOutputBonjour(ConsoleInput& console) { addEntry(console, Side::Output, "bonjour"); }
void ConfigController::getOutputElasticsearch(ConsoleInput& console) {
  addEntry(console, Side::Output, "elasticsearch");
}
void ConfigController::getOutputGdl90(ConsoleInput& console) { addEntry(console, Side::Output, "gdl90"); }
void ConfigController::getOutputGeoevent(ConsoleInput& console) { addEntry(console, Side::Output, "geoevent"); }
void ConfigController::getOutputKml(ConsoleInput& console) { addEntry(console, Side::Output, "kml"); }
void ConfigController::getOutputLametric(ConsoleInput& console) { addEntry(console, Side::Output, "lametric"); }
void ConfigController::getOutputRealtime(ConsoleInput& console) { addEntry(console, Side::Output, "realtime"); }
void ConfigController::getOutputRest(ConsoleInput& console) { addEntry(console, Side::Output, "rest"); }
void ConfigController::getOutputSmartWatch(ConsoleInput& console) { addEntry(console, Side::Output, "smartwatch"); }

}  // namespace planemux
