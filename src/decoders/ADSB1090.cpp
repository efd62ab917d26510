/*
 * Runs each sufficiently long sample chunk through the demodulator's scan and passes every frame
 * found to ModeS from within the callback. Time and size of the chunk go to the statistics, and
 * the collected debug text is logged once at the end.
 */
#include "decoders/ADSB1090.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "decoders/ModeSDemodulator.h"
#include "support/DecoderLogger.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

constexpr std::int32_t SHORTEST_CHUNK = 240;  // bytes; shorter chunks are not even timed

}  // namespace

ADSB1090::ADSB1090(IAirplaneController& controller) : ADSB1090(controller, StatManager::global()) {}

ADSB1090::ADSB1090(IAirplaneController& controller, StatManager& stats)
    : modeS_(controller, stats), stats_(stats), logger_(decoderLogger("ADSB1090")) {}

bool ADSB1090::Process(const std::uint8_t* data, std::int32_t, std::int32_t length, std::string_view prefix,
                       const std::optional<std::string>& color) {
  if (length < SHORTEST_CHUNK) return false;
  const auto started = std::chrono::steady_clock::now();
  // Samples are pairs of bytes, so an odd last byte is left out: 241 becomes 240.
  const std::int32_t even = length & ~1;
  std::string debugText;
  ModeSDemodulator::scan(data, static_cast<std::size_t>(even),
                         [&](std::int32_t position, std::span<std::int32_t> frame) {
                           // The text is only assembled for a logger: it costs more than the scan on busy chunks.
                           if (logger_) debugText += ModeSDemodulator::foundText(position, frame);
                           // The top five bits of the first byte are the downlink format: 0x8D >>
                           // 3 is 17. ModeS receives a writable span, so the debug text is taken
                           // before this call.
                           modeS_.Process(frame, frame[0] >> 3, prefix, color);
                           if (logger_) debugText += "\r\n";
                         });
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The time includes the ModeS work done in the callback, cut to whole milliseconds.
  stats_.Add("Process_Buffer (ms)", elapsed.count());
  stats_.Add("Buffer_Length", even);
  if (logger_ && !debugText.empty()) logger_->debug(debugText);
  return false;
}

}  // namespace planemux
