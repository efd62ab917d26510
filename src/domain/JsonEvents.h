#pragma once

#include <cstdint>

#include "support/Json.h"

namespace planemux {

// The events of every positioned airborne aircraft newer than a cursor, and the new cursor.
struct JsonEvents {
  Json json;                       // {"airplanes": [{"icao24": ..., "events": [...]}, ...]}
  std::int64_t lastTimestamp = 0;  // ms; pass it as the next call's `since`
};

}  // namespace planemux
