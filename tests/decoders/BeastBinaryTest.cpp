/*
 * Checks how BeastBinary::scan cuts a chunk of bytes into messages and how many bytes it reports
 * as consumed. Each row pairs a chunk with the messages expected from it, where a doubled 0x1A has
 * become a single one, and with the consumed count. Bytes after that count are an unfinished tail,
 * to be offered again with the next chunk. One separate test covers the length limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/BeastBinary.h"
#include "helpers/CaseName.h"
#include "helpers/FrameScanCase.h"

namespace planemux {
namespace {

using Bytes = testing::ScanBytes;
using Frame = testing::ScanFrame;
using testing::concat;
using testing::ScanCase;
using testing::values;

// A frame is 0x1A, a type byte, six timestamp bytes, a signal byte and the message: 2 + 6 + 1 + 7
// = 16 bytes for the short one, 2 + 6 + 1 + 14 = 23 for the long one. The constants are
// initialised from top to bottom, so a frame has to stand below its parts.
const Bytes TIMESTAMP = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
const Bytes SIGNAL = {0x7F};
const Bytes SHORT_MESSAGE = {0x5D, 0x4C, 0xA2, 0x1F, 0x00, 0x11, 0x22};
const Bytes LONG_MESSAGE = {0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C, 0xC3, 0x71, 0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98};
const Bytes SHORT_FRAME = concat({{0x1A, '2'}, TIMESTAMP, SIGNAL, SHORT_MESSAGE});
const Bytes LONG_FRAME = concat({{0x1A, '3'}, TIMESTAMP, SIGNAL, LONG_MESSAGE});

class BeastScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BeastScanTest, FindsTheFramesAndKeepsTheUnfinishedTail) {
  testing::expectScan([](auto... args) { return BeastBinary::scan(args...); }, GetParam());
}

const Bytes TIMESTAMP_WITH_ESCAPE = {0x00, 0x1A, 0x1A, 0x02, 0x03, 0x04, 0x05};  // 0x1A sent doubled
const Bytes SHORT_WITH_ESCAPED_MESSAGE =
    concat({{0x1A, '2'}, TIMESTAMP, SIGNAL, {0x5D, 0x1A, 0x1A, 0xA2, 0x1F, 0x00, 0x11, 0x22}});
const Bytes MODE_AC = concat({{0x1A, '1'}, TIMESTAMP, SIGNAL, {0x12, 0x34}});

// LoneEscapeCutsFrameShort gives up 12 bytes of a long frame once 0x1A '2' follows, and counts 12
// + 16 = 28. ChunkEndsInsideEscapePair stops right after the first 0x1A of a pair, which could
// still become either a data byte or a new frame, so nothing is consumed.
INSTANTIATE_TEST_SUITE_P(
    Rules, BeastScanTest,
    ::testing::Values(
        ScanCase{"ShortFrame", SHORT_FRAME, {values(SHORT_MESSAGE)}, 16},
        ScanCase{"LongFrame", LONG_FRAME, {values(LONG_MESSAGE)}, 23},
        ScanCase{"EscapeInTimestamp",
                 concat({{0x1A, '3'}, TIMESTAMP_WITH_ESCAPE, SIGNAL, LONG_MESSAGE, SHORT_FRAME}),
                 {values(LONG_MESSAGE), values(SHORT_MESSAGE)},
                 24 + 16},
        ScanCase{"EscapeInMessage", SHORT_WITH_ESCAPED_MESSAGE, {{0x5D, 0x1A, 0xA2, 0x1F, 0x00, 0x11, 0x22}}, 17},
        ScanCase{"ModeACPassedOver", concat({MODE_AC, SHORT_FRAME}), {values(SHORT_MESSAGE)}, 11 + 16},
        ScanCase{"StatusFrameTypeSkipsTwoBytes", concat({{0x1A, 0x34}, SHORT_FRAME}), {values(SHORT_MESSAGE)}, 18},
        ScanCase{
            "StatusTypeThenTypeByteIsNotAFrame", concat({{0x1A, 0x34, '2'}, TIMESTAMP, SIGNAL, SHORT_MESSAGE}), {}, 17},
        ScanCase{"GarbageBeforeFirstFrame", concat({{0x00, 0x33, 0xFF}, LONG_FRAME}), {values(LONG_MESSAGE)}, 26},
        ScanCase{
            "EscapedPairAtChunkStart", concat({{0x1A, 0x1A, 0x33, 0x01}, SHORT_FRAME}), {values(SHORT_MESSAGE)}, 20},
        ScanCase{"LastByteIsFrameStart", concat({SHORT_FRAME, {0x1A}}), {values(SHORT_MESSAGE)}, 16},
        ScanCase{"LastFrameLacksItsFinalByte",
                 concat({SHORT_FRAME, Bytes(LONG_FRAME.begin(), LONG_FRAME.end() - 1)}),
                 {values(SHORT_MESSAGE)},
                 16},
        ScanCase{"ChunkEndsInsideEscapePair",
                 Bytes(SHORT_WITH_ESCAPED_MESSAGE.begin(), SHORT_WITH_ESCAPED_MESSAGE.begin() + 11),
                 {},
                 0},
        ScanCase{"ChunkEndsInsideModeAC", Bytes(MODE_AC.begin(), MODE_AC.end() - 1), {}, 0},
        ScanCase{"LoneEscapeCutsFrameShort",
                 concat({Bytes(LONG_FRAME.begin(), LONG_FRAME.begin() + 12), SHORT_FRAME}),
                 {values(SHORT_MESSAGE)},
                 12 + 16},
        ScanCase{"Empty", {}, {}, 0}),
    testing::CaseName());

TEST(BeastScan, NeverLooksAtBytesPastTheLength) {
  Bytes chunk = concat({SHORT_FRAME, LONG_FRAME});
  std::size_t frames = 0;
  // The chunk holds 39 bytes but the length says 38, so the long frame looks one byte short
  // although that byte is in memory.
  std::size_t consumed = BeastBinary::scan(chunk.data(), chunk.size() - 1, [&](auto, auto) { ++frames; });
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(consumed, SHORT_FRAME.size());
}

}  // namespace
}  // namespace planemux
