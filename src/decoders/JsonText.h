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

// Decodes one answer of the ADS-B Exchange v2 API: a JSON object whose "ac" lists the aircraft
// around a point with decoded values. Each airborne aircraft becomes an aircraft of the table
// (DECODED_FEED_DF) with heading, position, altitude, speed, squawk and callsign events.
// Aircraft without an ICAO address are found through their registration.
//
// Values that feed one event are read under that event's own guard, so an odd value costs only
// its event; a value that identifies the aircraft or its squawk or callsign ends the document
// with the reader's message.
class JsonText final : public IBinaryProcessor {
 public:
  // Where every aircraft whose address cannot be resolved is kept.
  static constexpr std::string_view UNRESOLVED_ADDRESS = "123456";

  // A raised `cancel` abandons the document between two aircraft, with no message.
  explicit JsonText(IAirplaneController& controller, const std::atomic<bool>* cancel = nullptr);

  // Decodes the whole document; false (after printing the reader's message) when an error ended it,
  // or when it was cancelled.
  // `color` goes to aircraft positioned by multilateration.
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override;

 private:
  void processAircraft(const Json& aircraft, const Json& root, const std::optional<std::string>& color);
  // The address text of the element, or none for an element to skip.
  std::optional<std::string> addressOf(const Json& aircraft) const;

  IAirplaneController& controller;
  const std::atomic<bool>* const cancel_;
};

}  // namespace planemux
