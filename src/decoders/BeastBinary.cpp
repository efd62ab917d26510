#include "decoders/BeastBinary.h"

#include <array>

namespace planemux {
namespace {

constexpr std::uint8_t ESCAPE = 0x1A;
constexpr std::size_t TIMESTAMP_AND_SIGNAL = 7;

enum class BodyRead { Complete, Incomplete, CutShort };

// Reads `count` un-escaped body bytes from `pos` on. Incomplete: the stream ends first (also
// between the two bytes of an escape pair). CutShort: a lone 0x1A, the start of the next frame.
BodyRead readBody(const std::uint8_t* data, std::size_t length, std::size_t& pos, std::size_t count,
                  std::int32_t* out) {
  for (std::size_t k = 0; k < count; ++k) {
    if (pos >= length) return BodyRead::Incomplete;
    std::uint8_t value = data[pos];
    if (value == ESCAPE) {
      if (pos + 1 >= length) return BodyRead::Incomplete;
      if (data[pos + 1] != ESCAPE) return BodyRead::CutShort;
      ++pos;
    }
    ++pos;
    if (out != nullptr) out[k] = value;
  }
  return BodyRead::Complete;
}

}  // namespace

BeastBinary::BeastBinary(IAirplaneController& controller)
    : FrameStreamDecoder(controller, "BeastBinary", &BeastBinary::scan) {}

std::size_t BeastBinary::scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame) {
  std::size_t i = 0;
  while (i < length) {
    if (data[i] != ESCAPE) {
      ++i;
      continue;
    }
    if (i + 1 >= length) return i;
    std::uint8_t type = data[i + 1];
    std::size_t messageLength;
    if (type == '2') {
      messageLength = 7;
    } else if (type == '3') {
      messageLength = 14;
    } else if (type == '1') {
      messageLength = 2;
    } else {
      i += 2;
      continue;
    }
    std::size_t pos = i + 2;
    BodyRead read = readBody(data, length, pos, TIMESTAMP_AND_SIGNAL, nullptr);
    std::array<std::int32_t, 14> message{};
    if (read == BodyRead::Complete) read = readBody(data, length, pos, messageLength, message.data());
    if (read == BodyRead::Incomplete) return i;
    if (read == BodyRead::CutShort) {
      // A frame cut short by the next frame's start: drop it and scan on from that 0x1A.
      i = pos;
      continue;
    }
    if (type != '1') onFrame(std::span<std::int32_t>(message.data(), messageLength), message[0] >> 3);
    i = pos;
  }
  return length;
}

}  // namespace planemux
