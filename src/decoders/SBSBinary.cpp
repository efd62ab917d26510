/*
 * Finds frames in a byte stream by their start mark, undoes the doubling of DLE and hands each
 * message to the sink as 32-bit values. No state is kept between calls: for an unfinished frame
 * the scan answers its start, so the caller must offer those bytes again.
 */
#include "decoders/SBSBinary.h"

#include <array>

namespace planemux {
namespace {

constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t STX = 0x02;
// DLE, STX, type and the four header bytes.
constexpr std::size_t HEADER_LENGTH = 7;
// End mark and check value, passed over unread.
constexpr std::size_t CLOSING_LENGTH = 4;

}  // namespace

SBSBinary::SBSBinary(IAirplaneController& controller) : FrameStreamDecoder(controller, "SBSBinary", &SBSBinary::scan) {}

std::size_t SBSBinary::scan(const std::uint8_t* data, std::size_t length, const ModeSFrameSink& onFrame) {
  std::size_t i = 0;
  while (i < length) {
    if (data[i] != DLE) {
      ++i;
      continue;
    }
    if (i + 1 >= length) return i;
    if (data[i + 1] != STX) {
      // Both bytes are skipped, so in 10 10 02 the second DLE is not taken for the start of a
      // mark.
      i += 2;
      continue;
    }
    if (i + 2 >= length) return i;
    std::uint8_t type = data[i + 2];
    std::size_t messageLength;
    if (type == 0x01 || type == 0x05) {
      messageLength = 14;
    } else if (type == 0x07) {
      messageLength = 7;
    } else {
      i += HEADER_LENGTH;
      continue;
    }
    std::array<std::int32_t, 14> message{};
    std::size_t j = i + HEADER_LENGTH;
    bool complete = true;
    for (std::size_t k = 0; k < messageLength; ++k) {
      if (j < length && data[j] == DLE) ++j;
      if (j >= length) {
        complete = false;
        break;
      }
      message[k] = data[j];
      ++j;
    }
    if (!complete) return i;
    // The span points into a local array and is valid only during this call.
    onFrame(std::span<std::int32_t>(message.data(), messageLength), message[0] >> 3);
    i = j + CLOSING_LENGTH;
  }
  return i;
}

}  // namespace planemux
