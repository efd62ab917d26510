/*
 * Cuts encoded streams into random pieces and passes them through a StreamBuffer, checking that
 * the scanners deliver each frame or line once and whole. A pass writes into room(), calls
 * commit() with the byte count, scans data() and hands the scanner's result to consume(); what is
 * not consumed stays and is joined by the next piece. Two further tests drive the buffer by hand,
 * for skips that reach past the bytes received and for clearRoom() zeroing the free space. The
 * random generators have fixed seeds, so a failing cut can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoders/BeastBinary.h"
#include "decoders/SBSBinary.h"
#include "decoders/SBSText.h"
#include "helpers/CaseName.h"
#include "helpers/FeedFrames.h"
#include "inputs/StreamBuffer.h"

namespace planemux {
namespace {

using testing::Bytes;
using Frames = std::vector<std::vector<std::int32_t>>;

// Messages whose bytes include the escape and stuffing values, so cuts fall inside pairs.
std::vector<Bytes> awkwardMessages() {
  // The three rules overlap: message 12 gets both 0x1A and 0x10, message 15 gets 0x1A and is cut
  // to 7 bytes. Bytes 5 and 6 lie within those 7, so the special values survive the shortening.
  std::vector<Bytes> messages;
  for (std::uint32_t k = 0; k < 200; ++k) {
    Bytes message = testing::identificationFrame(0x1A1000 + k, "KLM" + std::to_string(k));
    if (k % 3 == 0) message[5] = 0x1A;
    if (k % 4 == 0) message[6] = 0x10;
    if (k % 5 == 0) message.resize(7);
    messages.push_back(message);
  }
  return messages;
}

template <typename Scan>
Frames readInPieces(const Bytes& stream, std::size_t capacity, std::mt19937& random, Scan scan) {
  Frames frames;
  // The span only refers to the scanner's values, so each frame is copied out before the buffer is
  // written to again.
  auto sink = [&frames](std::span<std::int32_t> frame, std::int32_t) {
    frames.emplace_back(frame.begin(), frame.end());
  };
  StreamBuffer buffer(capacity);
  std::size_t sent = 0;
  while (sent < stream.size()) {
    // The distribution needs an upper bound of at least 1, so this relies on consume() having left
    // some room after every pass.
    std::size_t piece =
        std::uniform_int_distribution<std::size_t>(1, std::min<std::size_t>(buffer.roomSize(), 40))(random);
    piece = std::min(piece, stream.size() - sent);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(sent), piece, buffer.room());
    buffer.commit(piece);
    sent += piece;
    // Scanning after every piece, even a single byte, is what exposes a frame reported too early
    // or twice.
    buffer.consume(scan(buffer.data(), buffer.size(), sink));
  }
  return frames;
}

// The expected frames come from a second call of awkwardMessages(), which has no random part and
// so gives the same messages that the caller encoded. Each of the 20 seeds cuts the same stream at
// other places.
template <typename Scan>
void expectEveryFrameOnce(const std::vector<Bytes>& encoded, Scan scan) {
  Bytes stream;
  Frames expected;
  for (std::size_t k = 0; k < encoded.size(); ++k) stream.insert(stream.end(), encoded[k].begin(), encoded[k].end());
  for (const Bytes& message : awkwardMessages()) expected.emplace_back(message.begin(), message.end());
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    EXPECT_EQ(readInPieces(stream, 64, random, scan), expected) << "seed " << seed;
  }
}

TEST(StreamBuffer, BeastFramesCutAnywhereAreDecodedOnceAndWhole) {
  std::vector<Bytes> encoded;
  // The timestamp holds 0x1A bytes as well, so escapes also occur outside the message. Counting up
  // moves its last byte through 0x1A, at the 27th message.
  std::uint64_t timestamp = 0x1A1A00001A00;
  for (const Bytes& message : awkwardMessages()) encoded.push_back(testing::beastFrame(message, timestamp++, 0x1A));
  expectEveryFrameOnce(encoded, BeastBinary::scan);
}

TEST(StreamBuffer, BaseStationBinaryFramesCutAnywhereAreDecodedOnceAndWhole) {
  std::vector<Bytes> encoded;
  // Check bytes that are themselves 0x10 make a cut inside the closing bytes matter.
  for (const Bytes& message : awkwardMessages())
    encoded.push_back(testing::sbsBinaryFrame(message, {0x10, 0x10, 0, 1}, {0x10, 0x02}));
  expectEveryFrameOnce(encoded, SBSBinary::scan);
}

TEST(StreamBuffer, TextLinesCutAnywhereArriveWhole) {
  std::string text;
  std::vector<std::string> expected;
  for (int k = 0; k < 300; ++k) {
    // The expected lines carry no ending, while the stream alternates between \n and \r\n, so a
    // cut between \r and \n must not leave a stray character or an extra line.
    expected.push_back("MSG,3,1,1,4840D6,1,,,,,,35000,,,53.3" + std::to_string(k) + ",-6.2,,,0,0,0,0");
    text += expected.back() + (k % 2 ? "\r\n" : "\n");
  }
  Bytes stream(text.begin(), text.end());
  std::mt19937 random(7);
  std::vector<std::string> lines;
  // The longest line takes 56 bytes with its ending. An unfinished line plus a piece of at most 30
  // therefore fits in 128, which is why the loop does not ask for roomSize().
  StreamBuffer buffer(128);
  std::size_t sent = 0;
  while (sent < stream.size()) {
    std::size_t piece =
        std::min<std::size_t>(std::uniform_int_distribution<std::size_t>(1, 30)(random), stream.size() - sent);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(sent), piece, buffer.room());
    buffer.commit(piece);
    sent += piece;
    buffer.consume(
        SBSText::scan(buffer.data(), buffer.size(), [&](std::string_view line) { lines.emplace_back(line); }));
  }
  EXPECT_EQ(lines, expected);
}

TEST(StreamBuffer, SkippedBytesStillToComeAreDroppedOnArrival) {
  StreamBuffer buffer(16);
  const std::uint8_t first[] = {1, 2, 3};
  std::copy_n(first, 3, buffer.room());
  buffer.commit(3);
  buffer.consume(5);  // two bytes beyond what has arrived
  const std::uint8_t second[] = {4, 5, 6, 7};
  std::copy_n(second, 4, buffer.room());
  buffer.commit(4);
  // Of the five bytes consumed only three were there, so the debt of two swallows 4 and 5 on
  // arrival.
  ASSERT_EQ(buffer.size(), 2u);
  EXPECT_EQ(buffer.data()[0], 6);
  EXPECT_EQ(buffer.data()[1], 7);
}

// A read of `count` bytes of 0xFF, then the decoder takes `consumed` of what is there; or the
// connection is replaced (`clearTail`).
struct Step {
  std::size_t count;
  // May exceed what the buffer holds; the excess is then taken from later reads.
  std::size_t consumed;
  bool clearTail = false;
};

struct RoomCase {
  const char* name;
  std::vector<Step> steps;
};

class StreamBufferRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(StreamBufferRoom, IsAllZeroAfterClearRoom) {
  StreamBuffer buffer(64);
  for (const Step& step : GetParam().steps) {
    buffer.clearRoom();
    for (std::size_t k = 0; k < buffer.roomSize(); ++k) ASSERT_EQ(buffer.room()[k], 0) << "room byte " << k;
    // 0xFF makes any byte that clearRoom() misses show up in the next check. The check after the
    // loop covers the last step, which has no successor.
    std::fill_n(buffer.room(), step.count, 0xFF);
    buffer.commit(step.count);
    buffer.consume(step.consumed);
    if (step.clearTail) buffer.clear();
  }
  buffer.clearRoom();
  for (std::size_t k = 0; k < buffer.roomSize(); ++k) EXPECT_EQ(buffer.room()[k], 0) << "room byte " << k;
}

// Bytes left after the last step: none, 15, 60, none and 15. In the last case 20 are consumed when
// 10 are there, so 10 of the next 30 are dropped and 5 consumed. The full buffer has no room at
// all until clear() empties it.
INSTANTIATE_TEST_SUITE_P(Reads, StreamBufferRoom,
                         ::testing::Values(RoomCase{"LongReadThenShortRead", {{60, 60}, {3, 3}}},
                                           RoomCase{"TailMovedToTheFront", {{50, 40}, {5, 0}}},
                                           RoomCase{"TailKeptWhole", {{30, 0}, {30, 0}}},
                                           RoomCase{"FullBufferThenNewConnection", {{64, 0, true}, {2, 2}}},
                                           RoomCase{"SkippedBytesArriving", {{10, 20}, {30, 5}}}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux
