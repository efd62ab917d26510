#include <array>
#include <string>
#include <string_view>

#include "FeedFuzz.h"
#include "decoders/SBSText.h"

namespace {

// Number texts a feed may put in a numeric field: plain ones, and the forms that must be refused.
const std::array<std::string, 20> NUMBER_FORMS = {
    "35000", "-6.2", "+53.3", ".5",    "5.",    "0",     "NaN", "Infinity", "-Infinity", "1e400",
    "5E1",   "5.5f", "5.5d",  " 6.0 ", "0x1p3", "1.2.3", "-",   ".",        "6\x1B",     "1" + std::string(400, '0')};

// Every seven input bytes make one "MSG" or "MLAT" line whose seven numeric fields (altitude to
// squawk) each take the form its byte picks.
std::string numberLines(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i + 7 <= size; i += 7) {
    text += (data[i] & 0x80) != 0 ? "MLAT" : "MSG";
    text += ",3,1,1,4840D6,1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,KLM1023";
    for (std::size_t k = 0; k < 7; ++k) {
      text += ',';
      text += NUMBER_FORMS[data[i + k] % NUMBER_FORMS.size()];
    }
    text += '\n';
  }
  return text;
}

}  // namespace

// Arbitrary bytes cut at arbitrary points, as a stream and as single chunks; and lines whose
// numeric fields the bytes fill with number forms.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static planemux::SBSText decoder(planemux::fuzz::table());
  planemux::fuzz::readInPieces(data, size, [](const std::uint8_t* piece, std::size_t length) {
    return decoder.processStream(piece, length, "fuzz");
  });
  decoder.Process(data, 0, static_cast<std::int32_t>(size), "", std::nullopt);
  const std::string lines = numberLines(data, size);
  decoder.Process(reinterpret_cast<const std::uint8_t*>(lines.data()), 0, static_cast<std::int32_t>(lines.size()), "",
                  std::nullopt);
  return 0;
}
