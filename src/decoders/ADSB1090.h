#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "decoders/ModeS.h"
#include "interfaces/IBinaryProcessor.h"

namespace spdlog {
class logger;
}

namespace planemux {

class IAirplaneController;
class StatManager;

// The 1090 MHz demodulator of the rtl_tcp input: finds Mode S frames in a chunk of raw I/Q
// samples (see ModeSDemodulator) and hands each one to its ModeS. Shared by all processing
// threads of the input: Process keeps its working state in the call and only reads the fields.
class ADSB1090 final : public IBinaryProcessor {
 public:
  explicit ADSB1090(IAirplaneController& controller);
  ADSB1090(IAirplaneController& controller, StatManager& stats);

  // Always answers false; `offset` is ignored, reading starts at data[0].
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

 private:
  ModeS modeS_;
  StatManager& stats_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace planemux
