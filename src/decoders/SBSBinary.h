#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoders/ModeS.h"
#include "interfaces/IBinaryProcessor.h"

namespace planemux {

class IAirplaneController;

// Cuts Mode S frames out of a BaseStation binary stream:
//   DLE STX, type (0x01/0x05 long, 0x07 short, others skipped), 4 header bytes,
//   7 or 14 message bytes with each 0x10 sent as 0x10 0x10, then 4 closing bytes (DLE ETX, check).
class SBSBinary final : public IStreamProcessor {
 public:
  explicit SBSBinary(IAirplaneController& controller);

  // Decodes every frame of the chunk; a frame cut off at its end is lost. Always false.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

  // For a reader that keeps its stream's unfinished tail: decodes the whole frames and answers
  // the bytes consumed. Bytes from there to `length` start a frame that has not fully arrived.
  // The answer exceeds `length` when the skipped closing or header bytes of the last frame are
  // still to come: that many bytes of the next read are already accounted for.
  std::size_t ProcessStream(const std::uint8_t* data, std::size_t length, const std::optional<std::string>& color) override;

  // The scan itself: calls `onFrame` for each complete Mode S frame and answers the bytes
  // consumed (see ProcessStream). Never reads at or past `length`.
  static std::size_t scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame);

 private:
  ModeS modeS_;
};

}  // namespace planemux
