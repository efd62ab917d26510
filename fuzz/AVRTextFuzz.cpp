#include <stdexcept>
#include <string_view>

#include "FeedFuzz.h"
#include "decoders/AVRText.h"
#include "inputs/AVRClientThread.h"

// Arbitrary lines: the hexadecimal between "*" and ";" as a connection thread converts it, then
// the decoder on the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static planemux::AVRText decoder(planemux::fuzz::table());
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.size() < 2 || line.front() != '*' || line.back() != ';') continue;
    try {
      auto bytes = planemux::AVRClientThread::hexStringToByteArray(line.substr(1, line.size() - 2));
      decoder.Process(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()), "", "");
    } catch (const std::invalid_argument&) {
      // A malformed line ends its connection; nothing more to look at.
    }
  }
  decoder.Process(data, 0, static_cast<std::int32_t>(size), "", "");
  return 0;
}
