/*
 * Checks how SBSBinary::scan cuts a byte stream into messages. A frame here is 0x10 0x02, a type
 * byte, four header bytes, a message of 14 bytes (types 1 and 5) or 7 bytes (type 7), and four
 * closing bytes that begin with 0x10 0x03. Each case gives the input, the messages expected from
 * it and the position the scan must return, from which a caller would go on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/SBSBinary.h"
#include "helpers/CaseName.h"
#include "helpers/FrameScanCase.h"

namespace planemux {
namespace {

using Bytes = testing::ScanBytes;
using Frame = testing::ScanFrame;
using testing::concat;
using testing::ScanCase;
using testing::values;

// The frames below are built from these parts while the program starts, in order of definition, so
// the parts must stay above them.
const Bytes HEADER = {0x00, 0x11, 0x22, 0x33};
const Bytes CLOSING = {0x10, 0x03, 0xAB, 0xCD};
const Bytes LONG_MESSAGE = {0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C, 0xC3, 0x71, 0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98};
const Bytes SHORT_MESSAGE = {0x5D, 0x4C, 0xA2, 0x1F, 0x00, 0x11, 0x22};
// 3 + 4 + 14 + 4 = 25 bytes, and the short frame has 3 + 4 + 7 + 4 = 18. The expected positions
// below are sums of these; the stuffed frame has one byte more, 19.
const Bytes LONG_FRAME = concat({{0x10, 0x02, 0x05}, HEADER, LONG_MESSAGE, CLOSING});
const Bytes SHORT_FRAME = concat({{0x10, 0x02, 0x07}, HEADER, SHORT_MESSAGE, CLOSING});
// 0x10 in the message goes stuffed; in the header it does not.
const Bytes STUFFED_FRAME =
    concat({{0x10, 0x02, 0x07}, {0x00, 0x10, 0x22, 0x33}, {0x5D, 0x10, 0x10, 0xA2, 0x1F, 0x00, 0x11, 0x22}, CLOSING});

class SBSBinaryScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SBSBinaryScanTest, FindsTheFramesAndKeepsTheUnfinishedTail) {
  testing::expectScan([](auto... args) { return SBSBinary::scan(args...); }, GetParam());
}

// An unfinished frame is left for the next call: after a whole short frame the answer stays 18,
// whatever part of the next one has come. Two answers lie beyond the input instead: 18 for 14
// bytes given, and 7 for 4. In the case of another type, the skipped seven bytes hold 0x10 0x02
// 0x07, which must not start a frame.
INSTANTIATE_TEST_SUITE_P(
    Rules, SBSBinaryScanTest,
    ::testing::Values(
        ScanCase{"LongFrameType5", LONG_FRAME, {values(LONG_MESSAGE)}, 25},
        ScanCase{
            "LongFrameType1", concat({{0x10, 0x02, 0x01}, HEADER, LONG_MESSAGE, CLOSING}), {values(LONG_MESSAGE)}, 25},
        ScanCase{"ShortFrameType7", SHORT_FRAME, {values(SHORT_MESSAGE)}, 18},
        ScanCase{"StuffedMessageByteHeaderAsItStands",
                 concat({STUFFED_FRAME, SHORT_FRAME}),
                 {{0x5D, 0x10, 0xA2, 0x1F, 0x00, 0x11, 0x22}, values(SHORT_MESSAGE)},
                 19 + 18},
        ScanCase{"EndMarkWhileSearching", concat({{0x10, 0x03}, SHORT_FRAME}), {values(SHORT_MESSAGE)}, 20},
        ScanCase{
            "StuffedDleWhileSearching", concat({{0x10, 0x10, 0x02, 0x07}, SHORT_FRAME}), {values(SHORT_MESSAGE)}, 22},
        // Another type: seven bytes from the DLE passed over, the rest searched byte by byte.
        ScanCase{"OtherTypeSkipsSevenBytes",
                 concat({{0x10, 0x02, 0x04, 0x10, 0x02, 0x07, 0x00, 0x01}, SHORT_FRAME}),
                 {values(SHORT_MESSAGE)},
                 26},
        ScanCase{"LastMessageByteMissing",
                 concat({SHORT_FRAME, Bytes(LONG_FRAME.begin(), LONG_FRAME.begin() + 20)}),
                 {values(SHORT_MESSAGE)},
                 18},
        ScanCase{"ChunkEndsInsideStuffing", Bytes(STUFFED_FRAME.begin(), STUFFED_FRAME.begin() + 9), {}, 0},
        ScanCase{"LastByteIsDle", concat({SHORT_FRAME, {0x10}}), {values(SHORT_MESSAGE)}, 18},
        ScanCase{"TypeNotArrived", concat({SHORT_FRAME, {0x10, 0x02}}), {values(SHORT_MESSAGE)}, 18},
        // Decoded without its closing bytes; the answer says how many of them are still to come.
        ScanCase{
            "ClosingBytesMissing", Bytes(SHORT_FRAME.begin(), SHORT_FRAME.begin() + 14), {values(SHORT_MESSAGE)}, 18},
        ScanCase{"OtherTypeHeaderNotArrived", {0x10, 0x02, 0x04, 0x00}, {}, 7}, ScanCase{"Empty", {}, {}, 0}),
    testing::CaseName());

}  // namespace
}  // namespace planemux
