#include "inputs/ChunkPool.h"

namespace planemux {

// Both queues hold every chunk there can be, so neither push is ever refused.
ChunkPool::ChunkPool(std::size_t chunkBytes, std::size_t maxChunks)
    : chunkBytes_(chunkBytes), maxChunks_(maxChunks), free_(maxChunks), published_(maxChunks) {
  chunks_.reserve(maxChunks);
}

SampleChunk* ChunkPool::acquire() {
  if (SampleChunk* chunk = free_.tryPop()) return chunk;
  if (chunks_.size() == maxChunks_) return nullptr;
  auto chunk = std::make_unique<SampleChunk>();
  chunk->bytes.reset(new std::uint8_t[chunkBytes_]);  // not cleared: only what was read is handed on
  chunks_.push_back(std::move(chunk));
  return chunks_.back().get();
}

void ChunkPool::publish(SampleChunk* chunk) {
  published_.tryPush(chunk);
  // Under the lock, the push comes before or after a sleeper's last look: never lost. The
  // sleeper is woken before the lock is left, while its Sleeper surely lives.
  std::lock_guard lock(waitMutex_);
  if (sleepers_.empty()) return;
  Sleeper* sleeper = sleepers_.back();
  sleepers_.pop_back();
  sleeper->woken = true;
  sleeper->wake.notify_one();
}

SampleChunk* ChunkPool::tryTake() { return published_.tryPop(); }

SampleChunk* ChunkPool::waitForChunk(const std::atomic<bool>& stop) {
  if (stop.load()) return nullptr;
  if (SampleChunk* chunk = published_.tryPop()) return chunk;
  Sleeper self;
  std::unique_lock lock(waitMutex_);
  for (;;) {
    if (stop.load()) return nullptr;
    if (SampleChunk* chunk = published_.tryPop()) return chunk;
    self.woken = false;
    sleepers_.push_back(&self);
    self.wake.wait(lock, [&self] { return self.woken; });
  }
}

void ChunkPool::release(SampleChunk* chunk) { free_.tryPush(chunk); }

void ChunkPool::wakeAll() {
  std::lock_guard lock(waitMutex_);
  for (Sleeper* sleeper : sleepers_) {
    sleeper->woken = true;
    sleeper->wake.notify_one();
  }
  sleepers_.clear();
}

}  // namespace planemux
