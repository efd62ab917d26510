#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentKinds.h"
#include "interfaces/IAirplaneController.h"
#include "interfaces/IInput.h"
#include "interfaces/IOutput.h"
#include "support/Json.h"

namespace planemux {

class ConsoleInput;
class StatManager;

// The configuration is not JSON (or starts with a byte-order mark, or nests deeper than
// MAX_CONFIGURATION_DEPTH).
class InvalidJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The configuration is JSON but not of the shape the program reads.
class ConfigurationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The configuration document: the named file, or the embedded "planemux.json" when none is named.
// Throws std::system_error when the file cannot be read, InvalidJsonError when it is not JSON.
Json readConfiguration(const std::optional<std::string>& fileName);
// Arrays and objects inside one another, the top level counted: far beyond any real configuration,
// and shallow enough that no walk of the tree can run out of stack.
inline constexpr int MAX_CONFIGURATION_DEPTH = 512;
Json parseConfiguration(std::string_view text);

// Start-up, running and shutdown of the service. The lists are filled once by build, before
// anything starts, and never change afterwards, so the threads that read them take no lock.
class Main {
 public:
  Main(IAirplaneController& controller, StatManager& stats, const std::vector<ComponentKind>& kinds);

  // The process: arguments, configuration, start, console or background run, shutdown.
  static int main(int argc, char** argv);

  // Builds every input and output of the configuration in file order, then the automatic
  // feed-information input. Throws ConfigurationError (before building anything) on a wrong shape.
  void build(const Json& configuration);
  // Links and starts every input, then starts every output.
  void startAll();
  // Stops every input, then every output, then the statistics when they are on. Runs once.
  void Shutdown();
  // Waits on the console for the stop word; after it, shuts down, prints "DONE!" and answers
  // true. Answers false when the console ended or failed (the program goes on in background).
  bool waitForStopWord(ConsoleInput& console);
  // Parks the calling thread while the termination handler waits for a termination request;
  // returns once that handler has shut the program down.
  void RunInBackground();

  const std::vector<std::unique_ptr<IInput>>& inputList() const { return inputList_; }
  const std::vector<std::shared_ptr<IOutput>>& outputList() const { return outputList_; }

 private:
  void link(IInput& input);

  IAirplaneController& controller_;
  StatManager& stats_;
  const std::vector<ComponentKind>& kinds_;
  std::vector<std::unique_ptr<IInput>> inputList_;
  std::vector<std::shared_ptr<IOutput>> outputList_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace planemux
