#pragma once

#include <cstddef>
#include <cstdint>

#include "support/JsonWriter.h"

namespace planemux {

// The events of every positioned airborne aircraft newer than a cursor, and the new cursor.
struct JsonEvents {
  // {"airplanes":[{"icao24":...,"events":[...]},...] with the object left open, so that the event
  // push writes its identity behind the array; endObject closes it.
  JsonWriter json;
  std::size_t airplanes = 0;       // the entries in the array
  std::int64_t lastTimestamp = 0;  // ms; pass it as the next call's `since`
};

}  // namespace planemux
