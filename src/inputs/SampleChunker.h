#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace planemux {

class ChunkPool;
struct SampleChunk;

// Turns the reads of one rtl_tcp sample stream into chunks that the demodulator can take in
// any order and still scan every sample position exactly once:
// - a chunk holds whole I/Q pairs only; an odd byte left by a read waits for the next read, so
//   I stays I and Q stays Q whatever the read sizes;
// - a chunk starts with the last 240 pairs of the stream before it (all of the stream while it
//   is shorter), the pairs whose positions the previous chunk could not test.
// The reader reads straight into the chunk it holds, after that head; each read that completes
// a new pair makes one chunk. Only the head and the odd byte are copied, into the next chunk.
// Used by the reader thread alone.
class SampleChunker {
 public:
  static constexpr std::size_t OVERLAP_BYTES = 480;  // 240 pairs: one long frame with its preamble

  // Chunk size for reads of at most `readBytes`: room for the head and an odd byte before them.
  static constexpr std::size_t chunkBytes(std::size_t readBytes) { return OVERLAP_BYTES + 1 + readBytes; }

  // Takes its first chunk from `pool`, which must have one free.
  explicit SampleChunker(ChunkPool& pool);

  // A new stream (a new connection): nothing is carried over.
  void reset();
  // Where the next read goes: room for one read of the size the pool's chunks were made for.
  std::span<std::uint8_t> readSpace();
  // `count` bytes were read into readSpace(). Publishes the chunk when they complete a new pair;
  // false when no free chunk was left to go on with, so that this one was dropped instead.
  bool commit(std::size_t count);

 private:
  ChunkPool& pool_;
  SampleChunk* chunk_;      // the one being filled
  std::size_t head_ = 0;    // the pairs repeated from the stream before, at most OVERLAP_BYTES
  std::size_t filled_ = 0;  // the head, a carried odd byte and what was read since
};

}  // namespace planemux
