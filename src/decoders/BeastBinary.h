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

// Cuts Mode S frames out of a Beast binary stream:
//   0x1A, type ('1' Mode A/C, '2' short, '3' long), 6 timestamp bytes, 1 signal byte, 2/7/14 message bytes,
// where every 0x1A inside the frame is sent twice. Only the Mode S message goes on to ModeS.
class BeastBinary final : public IStreamProcessor {
 public:
  explicit BeastBinary(IAirplaneController& controller);

  // Decodes every frame of the chunk; a frame cut off at its end is lost. Always false.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

  // For a reader that keeps its stream's unfinished tail: decodes the whole frames and answers
  // how many bytes they (and the bytes skipped between them) took; the rest is the start of a
  // frame that has not fully arrived and belongs in front of the next read.
  std::size_t ProcessStream(const std::uint8_t* data, std::size_t length, const std::optional<std::string>& color) override;

  // The scan itself: calls `onFrame` for each complete Mode S frame and answers the bytes
  // consumed (see ProcessStream). Never reads at or past `length`.
  static std::size_t scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame);

 private:
  ModeS modeS_;
};

}  // namespace planemux
