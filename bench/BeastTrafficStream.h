#pragma once

// A Beast stream of simulated aircraft, half a second at a time: each aircraft sends per second an
// even and an odd airborne position (each resolving a new position), a velocity, an all-call
// reply, a surveillance altitude and identity, and every five seconds its identification.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpers/CprEncoder.h"
#include "helpers/FeedFrames.h"
#include "helpers/ModeSFrames.h"

namespace planemux::bench {

using testing::Bytes;
using Frame = std::vector<std::int32_t>;

inline constexpr std::uint32_t BASE_ADDRESS = 0x400000;

// The address of aircraft `i`: spaced by three, so that no neighbour of one (an address one
// wrong bit away) is another.
inline std::int32_t aircraftAddress(int i) {
  return static_cast<std::int32_t>(BASE_ADDRESS + static_cast<std::uint32_t>(i) * 3);
}

inline Frame airbornePosition(std::uint32_t address, double latitude, double longitude, bool odd) {
  Frame frame = testing::frameFromHex("8D40058B58C901375147EFD09357");
  testing::setBits(frame, 9, 32, address);
  const auto cpr = testing::encodeCpr(latitude, longitude, odd);
  testing::setBits(frame, 54, 54, odd ? 1 : 0);
  testing::setBits(frame, 55, 71, static_cast<std::uint64_t>(cpr.latCpr));
  testing::setBits(frame, 72, 88, static_cast<std::uint64_t>(cpr.lonCpr));
  testing::sealParity(frame);
  return frame;
}

inline Frame velocity(std::uint32_t address, std::uint64_t speed) {
  Frame frame = testing::frameFromHex("8D485020994409940838175B284F");
  testing::setBits(frame, 9, 32, address);
  testing::setBits(frame, 47, 56, speed);
  testing::sealParity(frame);
  return frame;
}

inline Frame allCall(std::uint32_t address) {
  Frame frame = testing::frameFromHex("5D000000000000");
  testing::setBits(frame, 9, 32, address);
  testing::sealParity(frame);
  return frame;
}

inline Frame reply(const char* hex, std::uint32_t address) {
  Frame frame = testing::frameFromHex(hex);
  testing::sealParity(frame, address);
  return frame;
}

inline void append(Bytes& stream, const Bytes& message) {
  const Bytes beast = testing::beastFrame(message);
  stream.insert(stream.end(), beast.begin(), beast.end());
}

inline void append(Bytes& stream, const Frame& frame) { append(stream, Bytes(frame.begin(), frame.end())); }

// One half second of the stream into `stream`: the even or the odd half of every aircraft's
// second, aircraft after aircraft, or `shuffled` in the interleaved order a receiver hears them in.
// Answers the number of frames.
inline std::size_t halfSecond(Bytes& stream, int aircraft, int round, bool odd, bool shuffled = false) {
  std::vector<Bytes> messages;
  for (int i = 0; i < aircraft; ++i) {
    const auto address = static_cast<std::uint32_t>(aircraftAddress(i));
    const double latitude = 40.0 + (i % 100) * 0.2 + round * 0.0002 + (odd ? 0.0001 : 0.0);
    const double longitude = -10.0 + (i / 100) * 0.3 + round * 0.0002;
    auto add = [&messages](const Frame& frame) { messages.emplace_back(frame.begin(), frame.end()); };
    add(airbornePosition(address, latitude, longitude, odd));
    if (!odd) {
      add(velocity(address, 100 + static_cast<std::uint64_t>(i % 300)));
      add(allCall(address));
      add(reply("20001838000000", address));
    } else {
      add(reply("2A00516D000000", address));
      if (round % 5 == 0) messages.push_back(testing::identificationFrame(address, "PMX" + std::to_string(i % 1000)));
    }
  }
  if (shuffled) std::shuffle(messages.begin(), messages.end(), std::mt19937(static_cast<unsigned>(round * 2 + odd)));
  stream.clear();
  for (const Bytes& message : messages) append(stream, message);
  return messages.size();
}

}  // namespace planemux::bench
