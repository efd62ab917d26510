#include <string>
#include <string_view>

#include "ComponentKinds.h"
#include "FeedFuzz.h"
#include "Main.h"
#include "support/Json.h"

namespace {

// Read, written back, and built into inputs and outputs (never started) when of the right shape.
void readAndBuild(std::string_view text) {
  static planemux::StatManager stats;
  planemux::Json configuration;
  try {
    configuration = planemux::parseConfiguration(text);
  } catch (const planemux::InvalidJsonError&) {
    return;
  }
  static_cast<void>(planemux::writeJson(configuration));
  planemux::Main program(planemux::fuzz::table(), stats, planemux::componentKinds());
  try {
    program.build(configuration);
  } catch (const planemux::ConfigurationError&) {
  }
}

}  // namespace

// Arbitrary configuration texts; and the rest of the input nested under a key of a valid
// configuration, as deep as four times the first byte (0 to 1020 levels, across the limit).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  readAndBuild(text);
  if (size == 0) return 0;
  const std::size_t levels = std::size_t{data[0]} * 4;
  std::string nested = "{\"deep\":" + std::string(levels, '[');
  nested.append(text.substr(1));
  nested += std::string(levels, ']') + ",\"input\":[],\"output\":[]}";
  readAndBuild(nested);
  return 0;
}
