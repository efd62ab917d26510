#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoders/ModeS.h"
#include "interfaces/IBinaryProcessor.h"

namespace planemux {

class IAirplaneController;

// Hands the bytes of one AVR line (already turned from hexadecimal into bytes) to ModeS when
// they form a 7- or 14-byte Mode S frame. Aircraft it creates get no colour.
class AVRText final : public IBinaryProcessor {
 public:
  explicit AVRText(IAirplaneController& controller);

  // Always false; offset, prefix and colour are not used.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

 private:
  ModeS modeS;
};

}  // namespace planemux
