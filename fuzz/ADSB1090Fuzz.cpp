// ADSB1090.Process on arbitrary bytes and lengths, through the real Mode S decoder and aircraft
// table; the fast scan must also find exactly what the plain one finds.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/ADSB1090.h"
#include "decoders/ModeSDemodulator.h"
#include "support/Clock.h"
#include "support/StatManager.h"

namespace {

struct Found {
  std::int32_t position;
  std::vector<std::int32_t> values;
  bool operator==(const Found&) const = default;
};

std::vector<Found> collect(void (*scan)(const std::uint8_t*, std::size_t, const planemux::ModeSDemodulator::FrameSink&),
                           const std::uint8_t* data, std::size_t size) {
  std::vector<Found> found;
  scan(data, size, [&](std::int32_t position, std::span<std::int32_t> frame) {
    found.push_back({position, {frame.begin(), frame.end()}});
  });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static planemux::StatManager stats;
  static planemux::AirplaneController controller(planemux::systemClock(), stats);
  static planemux::ADSB1090 decoder(controller, stats);
  if (size > 1 << 24) return 0;
  decoder.Process(data, 0, static_cast<std::int32_t>(size), "0> ", std::nullopt);
  if (collect(planemux::ModeSDemodulator::scan, data, size) !=
      collect(planemux::ModeSDemodulator::referenceScan, data, size)) {
    std::abort();
  }
  return 0;
}
