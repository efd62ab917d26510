#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoders/FrameStreamDecoder.h"
#include "decoders/ModeS.h"

namespace planemux {

class IAirplaneController;

// Cuts Mode S frames out of a Beast binary stream:
//   0x1A, type ('1' Mode A/C, '2' short, '3' long), 6 timestamp bytes, 1 signal byte, 2/7/14 message bytes,
// where every 0x1A inside the frame is sent twice. Only the Mode S message goes on to ModeS.
class BeastBinary final : public FrameStreamDecoder {
 public:
  explicit BeastBinary(IAirplaneController& controller);

  // The scan itself (see FrameStreamDecoder::Scan).
  static std::size_t scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame);
};

}  // namespace planemux
