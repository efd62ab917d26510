#include "Main.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>

#include "controllers/AirplaneController.h"
#include "controllers/ConfigController.h"
#include "inputs/RtlTcpInput.h"
#include "platform/ConsoleInput.h"
#include "platform/Files.h"
#include "platform/TerminationHandler.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/JsonBuilder.h"
#include "support/Numbers.h"
#include "support/Properties.h"
#include "support/Resources.h"
#include "support/StatManager.h"
#include "support/StopSignal.h"
#include "support/Text.h"

namespace planemux {
namespace {

constexpr std::int32_t DEFAULT_BUFFER_SIZE = 131072;
constexpr std::int32_t DEFAULT_PROCESSING_THREADS = 3;
constexpr std::string_view STOP_WORD = "adsb";
constexpr unsigned char BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

// The unsigned case is tested first because is_number_integer is also true for unsigned values:
// 9223372036854775807 passes, 9223372036854775808 does not. A number written with a fraction, such
// as 30003.0, is a float and is refused.
bool isInt64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max();
  return value.is_number_integer();
}

// The key must match exactly here, unlike the keys inside an entry. The result refers into the
// configuration, which has to outlive it.
const Json& requireArray(const Json& configuration, const char* key) {
  auto found = configuration.find(key);
  if (found == configuration.end() || !found->is_array()) {
    throw ConfigurationError(fmt::format("\"{}\" is missing or not an array", key));
  }
  return *found;
}

// The copying functions further down rely on this check: they call get<std::string> and
// get<std::int64_t> without testing the type again. The index is shown counted from 1, so the
// first input is reported as "input entry 1".
void checkEntry(const Json& entry, std::string_view array, std::size_t index) {
  std::string where = fmt::format("{} entry {}", array, index + 1);
  if (!entry.is_object()) throw ConfigurationError(where + " is not an object");
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) throw ConfigurationError(where + " has no string under \"type\"");
  for (const auto& [key, value] : entry.items()) {
    // Any spelling of "port" must hold an integer or null, so the text "30003" in quotes is
    // refused; every other key must hold a string or null.
    if (equalsIgnoreCase(key, "port")) {
      if (!value.is_null() && !isInt64(value)) {
        throw ConfigurationError(fmt::format("{}: \"{}\" is not a 64-bit integer", where, key));
      }
    } else if (!value.is_string() && !value.is_null()) {
      throw ConfigurationError(fmt::format("{}: the value of \"{}\" is neither a string nor null", where, key));
    }
  }
}

// Null becomes an absent value while "" stays an empty string, so the two remain distinguishable
// to the component.
std::optional<std::string> text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::int64_t> integer(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::int64_t>();
}

// Keys "type", "name", "host", "port" (and for inputs "for", "color") are matched ignoring case;
// every other key keeps its spelling in params. A null is an absent value.
// Answers whether the key was taken here ("type" is taken and dropped).
template <typename Component>
bool copyCommonKey(Component& component, const std::string& key, const Json& value) {
  if (equalsIgnoreCase(key, "name")) {
    component.name = text(value);
  } else if (equalsIgnoreCase(key, "host")) {
    component.host = text(value);
  } else if (equalsIgnoreCase(key, "port")) {
    component.port = integer(value);
  } else {
    return equalsIgnoreCase(key, "type");
  }
  return true;
}

void addParam(EntrySettings& params, const std::string& key, const Json& value) {
  if (!value.is_null()) params[key] = value.get<std::string>();
}

void copyKeys(const Json& entry, IInput& input) {
  for (const auto& [key, value] : entry.items()) {
    if (copyCommonKey(input, key, value)) continue;
    if (equalsIgnoreCase(key, "for")) {
      input.linkName = text(value);
    } else if (equalsIgnoreCase(key, "color")) {
      input.color = text(value);
    } else {
      addParam(input.params, key, value);
    }
  }
}

// In an output entry "for" and "color" are ordinary parameters.
void copyKeys(const Json& entry, IOutput& output) {
  for (const auto& [key, value] : entry.items()) {
    if (!copyCommonKey(output, key, value)) addParam(output.params, key, value);
  }
}

const ComponentKind* findKind(const std::vector<ComponentKind>& kinds, Side side, std::string_view type) {
  for (const auto& kind : kinds) {
    if (kind.side == side && equalsIgnoreCase(kind.type, type)) return &kind;
  }
  return nullptr;
}

// A positive count from a property, or the default (with a message when the value is unusable);
// a count above `most` is reported too and gives `most`.
std::int32_t countProperty(const std::string& name, std::int32_t fallback,
                           std::int32_t most = std::numeric_limits<std::int32_t>::max()) {
  auto value = Properties::get(name);
  if (!value) return fallback;
  try {
    std::int32_t count = parseDecimalInt(*value);
    if (count > most) {
      Console::line(fmt::format("Can't extract {}: {} is above {}", name, count, most));
      return most;
    }
    if (count >= 1) return count;
    Console::line(fmt::format("Can't extract {}: {} is below 1", name, count));
  } catch (const NumberFormatError& error) {
    Console::line(fmt::format("Can't extract {}: {}", name, error.what()));
  }
  return fallback;
}

// Components report failure through their result; one that throws anyway counts as failed
// rather than ending the program.
template <typename Step>
bool guarded(Step step) {
  try {
    return step();
  } catch (...) {
    // Has to be called inside the handler, where the exception is still the current one.
    reportCurrentError();
    return false;
  }
}

const char* result(bool ok) { return ok ? "OK" : "ERROR"; }

// A thread of the program's own that cannot be created (the statistics timer, the termination
// handler): the program cannot run as asked and ends with a failure status.
int startupFailure(const std::exception& error) {
  reportError(error);
  Console::line(std::string("Start-up failed: ") + error.what());
  return EXIT_FAILURE;
}

// The parser itself keeps no recursion, but copying and walking the tree do: a document nested
// tens of thousands deep is refused while it is read.
class ConfigurationReader : public JsonBuilder {
 public:
  bool start_object(std::size_t elements) {
    checkDepth();
    return JsonBuilder::start_object(elements);
  }
  bool start_array(std::size_t elements) {
    checkDepth();
    return JsonBuilder::start_array(elements);
  }

 private:
  void checkDepth() const {
    if (depth() >= MAX_CONFIGURATION_DEPTH) {
      throw InvalidJsonError(fmt::format("the configuration is nested deeper than {} levels", MAX_CONFIGURATION_DEPTH));
    }
  }
};

}  // namespace

Json parseConfiguration(std::string_view text) {
  // The JSON reader would skip a byte-order mark; a configuration must not have one.
  if (text.size() >= 3 &&
      std::equal(std::begin(BYTE_ORDER_MARK), std::end(BYTE_ORDER_MARK), text.begin(),
                 [](unsigned char mark, char c) { return mark == static_cast<unsigned char>(c); })) {
    throw InvalidJsonError("the configuration starts with a byte-order mark");
  }
  try {
    ConfigurationReader reader;
    Json::sax_parse(text, &reader);
    return reader.take();
  } catch (const Json::exception& error) {  // a syntax error, or a number beyond the double range
    throw InvalidJsonError(error.what());
  }
}

// Without a file name the configuration embedded as planemux.json is used, and it goes through the
// same parser and limits as a file.
Json readConfiguration(const std::optional<std::string>& fileName) {
  if (fileName) return parseConfiguration(readWholeFile(*fileName));
  auto embedded = findResource("planemux.json");
  if (!embedded) throw InvalidJsonError("the embedded planemux.json is missing");
  return parseConfiguration(*embedded);
}

Main::Main(IAirplaneController& controller, StatManager& stats, const std::vector<ComponentKind>& kinds)
    : controller_(controller), stats_(stats), kinds_(kinds) {}

int Main::main(int argc, char** argv) {
  // Nothing to turn off for host-name caching: the resolver keeps no cache inside the process,
  // so every getaddrinfo call resolves anew.
  Console::line("planemux " PLANEMUX_VERSION);
  std::vector<std::string> arguments = Properties::applyArguments(std::vector<std::string>(argv + 1, argv + argc));
  std::optional<std::string> configFile;
  for (const auto& argument : arguments) {
    if (argument == "config" || argument == "colorconfig") {
      ConfigController(argument == "colorconfig", componentKinds()).process();
      return 0;
    }
    if (!argument.starts_with("-")) {
      configFile = argument;
      break;
    }
  }

  StatManager& stats = StatManager::global();
  try {
    if (auto statFile = Properties::get("statfile.name")) stats.Start(*statFile, 60);
  } catch (const std::system_error& error) {
    return startupFailure(error);
  }
  try {
    redirectStandardError("adsb_log.err");
  } catch (const std::exception& error) {
    reportError(error);
  }

  AirplaneController controller(systemClock(), stats);
  Json configuration;
  try {
    configuration = readConfiguration(configFile);
  } catch (const std::exception& error) {
    reportError(error);
    Console::text("DONE!");
    return EXIT_FAILURE;
  }
  Main program(controller, stats, componentKinds());
  try {
    program.build(configuration);
  } catch (const ConfigurationError& error) {
    reportError(error);
    return EXIT_FAILURE;
  }
  program.startAll();
  ConsoleInput console;
  if (console.interactive() && program.waitForStopWord(console)) return EXIT_SUCCESS;
  try {
    program.RunInBackground();
  } catch (const std::system_error& error) {
    // Without the handler nothing could stop the program in order: stop it now.
    program.Shutdown();
    return startupFailure(error);
  }
  return EXIT_SUCCESS;
}

void Main::build(const Json& configuration) {
  if (!configuration.is_object()) throw ConfigurationError("the configuration is not a JSON object");
  const Json& inputs = requireArray(configuration, "input");
  const Json& outputs = requireArray(configuration, "output");
  for (std::size_t i = 0; i < inputs.size(); ++i) checkEntry(inputs[i], "input", i);
  for (std::size_t i = 0; i < outputs.size(); ++i) checkEntry(outputs[i], "output", i);

  bool feedInfoConfigured = false;
  for (const Json& entry : inputs) {
    // Read again for every entry, whatever its kind.
    InputBuild build{
        controller_, countProperty("buffer.size", DEFAULT_BUFFER_SIZE),
        countProperty("processing.threads", DEFAULT_PROCESSING_THREADS, RtlTcpInput::MAX_PROCESSING_THREADS)};
    const ComponentKind* kind = findKind(kinds_, Side::Input, entry.at("type").get_ref<const std::string&>());
    if (!kind) continue;
    if (kind->type == FEED_INFO_TYPE) feedInfoConfigured = true;
    auto input = kind->buildInput(build);
    copyKeys(entry, *input);
    inputList_.push_back(std::move(input));
  }
  if (!feedInfoConfigured) {
    if (const ComponentKind* kind = findKind(kinds_, Side::Input, FEED_INFO_TYPE)) {
      auto input = kind->buildInput({controller_, DEFAULT_BUFFER_SIZE, DEFAULT_PROCESSING_THREADS});
      input->name = "Feed Information";
      inputList_.push_back(std::move(input));
    }
  }

  for (const Json& entry : outputs) {
    const ComponentKind* kind = findKind(kinds_, Side::Output, entry.at("type").get_ref<const std::string&>());
    if (!kind) continue;
    auto output = kind->buildOutput(controller_);
    copyKeys(entry, *output);
    outputList_.push_back(std::move(output));
  }
}

// The first output with a matching name wins. The input gets a plain pointer while outputList_
// keeps ownership, so the output must stay in the list as long as the input may use it. Without a
// match the input simply runs unlinked.
void Main::link(IInput& input) {
  if (!input.linkName || input.linkName->empty()) return;
  for (const auto& output : outputList_) {
    if (output->name && equalsIgnoreCase(*output->name, *input.linkName)) {
      input.linkedOutput = output.get();
      Console::line("Linked to " + *output->name);
      return;
    }
  }
}

void Main::startAll() {
  for (const auto& input : inputList_) {
    std::string name = input->displayName();
    Console::line("[START] Starting input " + name + "...");
    link(*input);
    bool ok = guarded([&] { return input->Start(); });
    Console::line(fmt::format("{} started: {}", name, result(ok)));
  }
  for (const auto& output : outputList_) {
    std::string name = output->displayName();
    Console::line("[START] Starting output " + name + "...");
    bool ok = guarded([&] { return output->Start(); });
    Console::line(fmt::format("{} started: {}", name, result(ok)));
  }
}

void Main::Shutdown() {
  // The exchange lets only the first caller through. A later call returns at once, even if the
  // first is still stopping components.
  if (shutDown_.exchange(true)) return;
  // Inputs stop before outputs, so the output an input is linked to is stopped only after that
  // input has been told to stop.
  for (const auto& input : inputList_) {
    std::string name = input->displayName();
    Console::line("Stopping input " + name + "...");
    guarded([&] { return input->Stop(); });
    Console::line(name + " stopped: OK");
  }
  for (const auto& output : outputList_) {
    std::string name = output->displayName();
    Console::line("Stopping output " + name + "...");
    bool ok = guarded([&] { return output->Stop(); });
    Console::line(fmt::format("{} stopped: {}", name, result(ok)));
  }
  // The same property decides in main whether the statistics are started.
  if (Properties::get("statfile.name")) stats_.Stop();
}

bool Main::waitForStopWord(ConsoleInput& console) {
  while (true) {
    Console::line("Enter 'adsb' to stop the planemux at any moment");
    std::optional<std::string> line;
    try {
      line = console.readLine();
    } catch (const std::exception& error) {
      reportError(error);
      return false;
    }
    if (!line) return false;
    if (equalsIgnoreCase(*line, STOP_WORD)) {
      Shutdown();
      Console::text("DONE!");
      return true;
    }
  }
}

void Main::RunInBackground() {
  Console::line("Running in background...");
  // Declared before the handler, which refers to it, so it is destroyed after the handler.
  StopSignal finished;
  TerminationHandler handler([this, &finished] {
    Console::line("Shutdown hook activated...");
    Shutdown();
    Console::line("DONE!");
    // Raised last: it lets the loop below end and main return, which destroys the program and the
    // aircraft table that Shutdown is still using until then.
    finished.raise();
  });
  // Installed before the hint, so a kill sent once the hint is seen runs the shutdown.
  Console::line("Console not found, use 'kill -9 pid' command to shutdown");
  // Each wait lasts at most 100 ms and is repeated until the signal has been raised.
  while (!finished.waitFor(std::chrono::milliseconds(100))) {
  }
}

}  // namespace planemux
