#include "FeedFuzz.h"
#include "decoders/OpenSkyText.h"

// Arbitrary bytes as one answer of the OpenSky states API.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static planemux::OpenSkyText decoder(planemux::fuzz::table());
  decoder.Process(data, 0, static_cast<std::int32_t>(size), "", std::string("red"));
  return 0;
}
