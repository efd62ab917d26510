#include "decoders/AVRText.h"

#include <array>
#include <span>

#include "support/DecoderLogger.h"

namespace planemux {

AVRText::AVRText(IAirplaneController& controller) : modeS(controller) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger("AVRText");
}

bool AVRText::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                      std::string_view /*prefix*/, const std::optional<std::string>& /*color*/) {
  if (length != 7 && length != 14) return false;
  std::array<std::int32_t, 14> msg{};
  for (std::int32_t i = 0; i < length; ++i) msg[static_cast<std::size_t>(i)] = data[i];
  modeS.Process(std::span<std::int32_t>(msg.data(), static_cast<std::size_t>(length)), msg[0] >> 3, "", "");
  return false;
}

}  // namespace planemux
