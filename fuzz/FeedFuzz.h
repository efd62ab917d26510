#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "controllers/AirplaneController.h"
#include "inputs/StreamBuffer.h"
#include "support/Console.h"
#include "support/StatManager.h"

// What the feed decoders' fuzz targets share: one quiet aircraft table, and a reader that feeds
// the input through a StreamBuffer in pieces whose lengths the first input byte chooses.
namespace planemux::fuzz {

inline AirplaneController& table() {
  static StatManager stats;
  static AirplaneController* controller = [] {
    Console::setSink([](std::string_view) {});
    return new AirplaneController(systemClock(), stats, "", "");
  }();
  return *controller;
}

// Calls decode(data, length) -> consumed for each read, as a feed reader does.
template <typename Decode>
void readInPieces(const std::uint8_t* data, std::size_t size, Decode decode) {
  if (size == 0) return;
  std::uint32_t state = data[0] * 2654435761u + 1;
  ++data;
  --size;
  StreamBuffer buffer(256);
  std::size_t sent = 0;
  while (sent < size) {
    state = state * 1664525u + 1013904223u;
    std::size_t piece = std::min({static_cast<std::size_t>(1 + (state >> 24) % 97), buffer.roomSize(), size - sent});
    std::memcpy(buffer.room(), data + sent, piece);
    buffer.commit(piece);
    sent += piece;
    buffer.consume(decode(buffer.data(), buffer.size()));
    if (buffer.roomSize() == 0) buffer.clear();
  }
}

}  // namespace planemux::fuzz
