#include "domain/gdl90/HeartbeatMessage.h"

#include "support/Clock.h"

namespace planemux::gdl90 {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Whole seconds since the last UTC midnight (floored, so a time before the epoch stays in range).
std::int64_t secondsOfDay(std::int64_t nowMs) {
  std::int64_t seconds = nowMs / 1000 - (nowMs % 1000 < 0 ? 1 : 0);
  std::int64_t sod = seconds % SECONDS_PER_DAY;
  return sod < 0 ? sod + SECONDS_PER_DAY : sod;
}

}  // namespace

Message::Bytes HeartbeatMessage::generate() { return generate(systemClock().nowMs()); }

Message::Bytes HeartbeatMessage::generate(std::int64_t nowMs) {
  std::int64_t sod = secondsOfDay(nowMs);
  return Bytes{MESSAGE_ID,
               STATUS_1,
               static_cast<std::uint8_t>(((sod >> 16) << 7) | UTC_OK),
               static_cast<std::uint8_t>(sod & 0xFF),
               static_cast<std::uint8_t>((sod >> 8) & 0xFF),
               0x00,
               0x00};
}

}  // namespace planemux::gdl90
