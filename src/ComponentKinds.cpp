#include "ComponentKinds.h"

#include <algorithm>

#include "StatManager.h"
#include "decoders/ADSB1090.h"
#include "inputs/AVRTcpInput.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/RtlTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "inputs/SBSTcpInput.h"
#include "outputs/BonjourOutput.h"

namespace planemux {

// One line per kind: {"type_word", [](const InputBuild& b) { return std::make_unique<...>(...); }}.
const std::vector<InputKind>& inputKinds() {
  static const std::vector<InputKind> kinds{
      {"avr", [](const InputBuild& b) { return std::make_unique<AVRTcpInput>(b.controller); }},
      {"beast_tcp", [](const InputBuild& b) { return std::make_unique<BeastTcpInput>(b.controller, std::size_t(std::max(b.bufferSize, 0))); }},
      {"sbs_tcp", [](const InputBuild& b) { return std::make_unique<SBSTcpInput>(b.controller, std::size_t(std::max(b.bufferSize, 0))); }},
      {"sbs3_tcp", [](const InputBuild& b) { return std::make_unique<SBS3TcpInput>(b.controller, std::size_t(std::max(b.bufferSize, 0))); }},
      {"rtl_tcp", [](const InputBuild& b) { return std::make_unique<RtlTcpInput>(std::make_unique<ADSB1090>(b.controller), b.controller.clock(), StatManager::global(), b.bufferSize, b.processingThreads); }},
  };
  return kinds;
}

// One line per kind: {"type_word", [](IAirplaneController& c) { return std::make_shared<...>(c); }}.
const std::vector<OutputKind>& outputKinds() {
  static const std::vector<OutputKind> kinds{
      {"bonjour", [](IAirplaneController& c) { return std::make_shared<BonjourOutput>(c); }},
  };
  return kinds;
}

}  // namespace planemux
