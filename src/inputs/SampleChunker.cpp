#include "inputs/SampleChunker.h"

#include <algorithm>
#include <cstring>

#include "inputs/ChunkPool.h"

namespace planemux {

SampleChunker::SampleChunker(ChunkPool& pool) : pool_(pool), chunk_(pool.acquire()) {}

void SampleChunker::reset() {
  head_ = 0;
  filled_ = 0;
}

std::span<std::uint8_t> SampleChunker::readSpace() {
  return {chunk_->bytes.get() + filled_, pool_.chunkBytes() - OVERLAP_BYTES - 1};
}

bool SampleChunker::commit(std::size_t count) {
  filled_ += count;
  const std::size_t whole = filled_ & ~std::size_t{1};
  if (whole == head_) return true;  // no new pair: an odd byte waits in place
  SampleChunk* next = pool_.acquire();
  const bool kept = next != nullptr;
  if (!kept) next = chunk_;  // dropped: the chunk is read into again, after its own tail
  const std::size_t tail = std::min(whole, OVERLAP_BYTES);
  const std::size_t carried = filled_ - whole;
  std::memmove(next->bytes.get(), chunk_->bytes.get() + whole - tail, tail + carried);
  if (kept) {
    chunk_->length = whole;
    pool_.publish(chunk_);
    chunk_ = next;
  }
  head_ = tail;
  filled_ = tail + carried;
  return kept;
}

}  // namespace planemux
