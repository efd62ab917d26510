#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interfaces/IAirplaneController.h"
#include "interfaces/IBinaryProcessor.h"
#include "support/Json.h"

namespace planemux {

// Decodes one answer of the OpenSky states API: a JSON object whose "states" rows describe the
// aircraft of a box in SI units. Each airborne aircraft becomes an aircraft of the table
// (DECODED_FEED_DF) with heading, position, altitude, speed, squawk and callsign events in feet,
// knots and feet per minute. The twin of JsonText: the same guards and order of events.
class OpenSkyText final : public IBinaryProcessor {
 public:
  static constexpr double FEET_PER_METRE = 3.28084;
  static constexpr double KNOTS_PER_METRE_PER_SECOND = 1.94384;
  static constexpr double FEET_PER_MINUTE_PER_METRE_PER_SECOND = 196.85;

  // A raised `cancel` abandons the document between two aircraft, with no message.
  explicit OpenSkyText(IAirplaneController& controller, const std::atomic<bool>* cancel = nullptr);

  // Decodes the whole document; false (after printing the reader's message) when an error ended it,
  // or when it was cancelled.
  // `color` goes to aircraft positioned by multilateration.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

  // Whole metres to feet, halves up.
  static std::int32_t altitudeFeet(std::int32_t metres);

 private:
  void processRow(const Json& row, const std::optional<std::string>& color);

  IAirplaneController& controller;
  const std::atomic<bool>* const cancel_;
};

}  // namespace planemux
