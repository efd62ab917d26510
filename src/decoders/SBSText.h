#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interfaces/IAirplaneController.h"
#include "interfaces/IBinaryProcessor.h"

namespace planemux {

// Turns BaseStation (SBS) comma-separated text lines ("MSG", "MLAT", "ID") into callsign,
// heading, position, speed and squawk events. Values arrive decoded, so aircraft are found with
// DECODED_FEED_DF and positions are stored without reaching the geo-event handlers.
class SBSText final : public IStreamProcessor {
 public:
  // Receives each line without its line feed and without a carriage return before it.
  using LineSink = std::function<void(std::string_view line)>;

  explicit SBSText(IAirplaneController& controller);

  // Decodes every line of the chunk, the last one also without a line end. Always false.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

  // For a reader that keeps its stream's unfinished tail: decodes the complete lines and
  // answers the bytes they took; the rest is a line whose end has not arrived yet.
  std::size_t processStream(const std::uint8_t* data, std::size_t length,
                            const std::optional<std::string>& color) override;

  // Calls `onLine` for every line that ends in a line feed; answers the bytes up to and
  // including the last line feed.
  static std::size_t scan(const std::uint8_t* data, std::size_t length, const LineSink& onLine);

  // One line. A field that does not parse throws; the events added before stay.
  void processLine(std::string_view line, const std::optional<std::string>& color);

  // The aircraft of an address field, created when new; none for "~" (non-ICAO) addresses and
  // for texts of seven or more characters. Throws when the text is not hexadecimal.
  AirplanePtr GetAirplane(std::string_view address, const std::optional<std::string>& color);

 private:
  // Decodes one line and reports its error, so one bad line costs only itself.
  void processGuarded(std::string_view line, const std::optional<std::string>& color);

  IAirplaneController& controller;
};

}  // namespace planemux
