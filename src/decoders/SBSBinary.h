#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoders/FrameStreamDecoder.h"
#include "decoders/ModeS.h"

namespace planemux {

class IAirplaneController;

// Cuts Mode S frames out of a BaseStation binary stream:
//   DLE STX, type (0x01/0x05 long, 0x07 short, others skipped), 4 header bytes,
//   7 or 14 message bytes with each 0x10 sent as 0x10 0x10, then 4 closing bytes (DLE ETX, check).
class SBSBinary final : public FrameStreamDecoder {
 public:
  explicit SBSBinary(IAirplaneController& controller);

  // The scan itself (see FrameStreamDecoder::Scan). Its answer, and processStream's, exceeds
  // `length` when the skipped closing or header bytes of the last frame are still to come: that
  // many bytes of the next read are already accounted for.
  static std::size_t scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame);
};

}  // namespace planemux
