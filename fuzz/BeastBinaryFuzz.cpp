#include "FeedFuzz.h"
#include "decoders/BeastBinary.h"

// Arbitrary bytes cut at arbitrary points, as a stream and as single chunks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static planemux::BeastBinary decoder(planemux::fuzz::table());
  planemux::fuzz::readInPieces(data, size, [](const std::uint8_t* piece, std::size_t length) {
    return decoder.processStream(piece, length, "fuzz");
  });
  decoder.Process(data, 0, static_cast<std::int32_t>(size), "", std::nullopt);
  return 0;
}
