/*
 * Passes each frame that the scan cuts out of a chunk straight to the Mode S decoder, with an
 * empty prefix and the chunk's color.
 */
#include "decoders/FrameStreamDecoder.h"

#include "support/DecoderLogger.h"

namespace planemux {

FrameStreamDecoder::FrameStreamDecoder(IAirplaneController& controller, const char* loggerName, Scan scan)
    : modeS_(controller), scan_(scan) {
  // The named logger lives in the logging registry; this decoder writes nothing to it.
  decoderLogger(loggerName);
}

bool FrameStreamDecoder::Process(const std::uint8_t* data, std::int32_t /*offset*/, std::int32_t length,
                                 std::string_view /*prefix*/, const std::optional<std::string>& color) {
  // A negative length would turn into a huge size_t in the cast. The count of bytes consumed is
  // dropped here.
  if (length > 0) processStream(data, static_cast<std::size_t>(length), color);
  return false;
}

std::size_t FrameStreamDecoder::processStream(const std::uint8_t* data, std::size_t length,
                                              const std::optional<std::string>& color) {
  return scan_(data, length, [this, &color](std::span<std::int32_t> frame, std::int32_t df) {
    modeS_.Process(frame, df, "", color);
  });
}

}  // namespace planemux
