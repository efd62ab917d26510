// Arbitrary frames through ModeS.Process into a real aircraft table, and through the parity
// helpers on their own. The first input byte chooses the length (7 or 14 values), whether values
// are one byte or two (up to 65535, far above the demodulator's 510) and whether the DF comes
// from value 0, as every caller computes it, or from the next byte.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "controllers/AirplaneController.h"
#include "decoders/ModeS.h"
#include "helpers/ManualClock.h"
#include "support/StatManager.h"

namespace {

struct Harness {
  Harness() {
    stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_modes_fuzz_stats.txt").string(),
                          std::chrono::hours(24));
  }
  planemux::testing::ManualClock clock;
  planemux::StatManager stats{clock};
  planemux::AirplaneController controller{clock, stats, "", ""};
  planemux::ModeS modeS{controller, stats};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::size_t at = 1;
  const std::size_t n = (mode & 1) ? 14 : 7;
  const bool wide = mode & 2;
  std::optional<std::int32_t> df;
  if ((mode & 4) && at < size) df = data[at++];

  std::array<std::int32_t, 14> frame{};
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t value = at < size ? data[at++] : 0;
    if (wide) value = value * 256 + (at < size ? data[at++] : 0);
    frame[i] = value;
  }
  const std::span<std::int32_t> values(frame.data(), n);

  std::array<std::int32_t, 14> copy = frame;
  planemux::ModeS::CalculateCRC(values);
  planemux::ModeS::CalculateICAO(std::span(copy.data(), n));
  copy = frame;
  planemux::ModeS::FixSingleBitError(std::span(copy.data(), n));

  harness.modeS.Process(values, df.value_or(frame[0] >> 3), "", std::string("fuzz"));
  harness.clock.advance(mode >> 3);  // up to 31 ms: the search window and the CPR pairing both come into play
  return 0;
}
