#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoders/ModeS.h"
#include "interfaces/IBinaryProcessor.h"

namespace planemux {

class IAirplaneController;

// What the binary feed decoders share: a scan that cuts Mode S frames out of the stream, and
// the Mode S decoder each frame goes to. The kinds differ in their scan only.
class FrameStreamDecoder : public IStreamProcessor {
 public:
  // Calls `onFrame` for each complete Mode S frame and answers the bytes consumed (see
  // processStream). Never reads at or past `length`.
  using Scan = std::size_t (*)(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame);

  // Decodes every frame of the chunk; a frame cut off at its end is lost. Always false.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) final;

  // For a reader that keeps its stream's unfinished tail: decodes the whole frames and answers
  // how many bytes they (and the bytes skipped between them) took; the rest is the start of a
  // frame that has not fully arrived and belongs in front of the next read.
  std::size_t processStream(const std::uint8_t* data, std::size_t length,
                            const std::optional<std::string>& color) final;

 protected:
  // `loggerName` is the decoder's named logger, which it registers and never writes to.
  FrameStreamDecoder(IAirplaneController& controller, const char* loggerName, Scan scan);

 private:
  ModeS modeS_;
  const Scan scan_;
};

}  // namespace planemux
