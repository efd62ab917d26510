#include "inputs/ChunkPool.h"

#include <algorithm>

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

SampleChunk* ChunkPool::take() {
  SampleChunk* chunk = published_.tryPop();
  if (chunk) {
    // Held before it stops waiting: a publish may count it twice, never as neither.
    held_.fetch_add(1);
    waiting_.fetch_sub(1);
  }
  return chunk;
}

void ChunkPool::publish(SampleChunk* chunk) {
  waiting_.fetch_add(1);  // before the push: a taker never finds it counted neither way
  published_.tryPush(chunk);
  // Against the fence in waitForChunk: either this sees the sleeper, or the sleeper's last look
  // sees the chunk; so no wake-up is lost, and a busy pool takes no lock.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (asleep_.load(std::memory_order_relaxed) == 0) return;
  wakeOneIfUnclaimed();
}

void ChunkPool::wakeOneIfUnclaimed() {
  // A thread that holds a chunk looks for the next one before it sleeps: each of them will take
  // one of the waiting chunks, so only the chunks beyond them need a sleeper.
  if (waiting_.load() <= held_.load()) return;
  Sleeper* sleeper = nullptr;
  {
    std::lock_guard lock(waitMutex_);
    if (sleepers_.empty()) return;
    sleeper = sleepers_.back();
    sleepers_.pop_back();
    asleep_.store(sleepers_.size(), std::memory_order_relaxed);
    sleeper->woken = true;
  }
  sleeper->wake.notify_one();
}

SampleChunk* ChunkPool::tryTake() { return take(); }

SampleChunk* ChunkPool::waitForChunk(const std::atomic<bool>& stop) {
  if (stop.load()) return nullptr;
  if (SampleChunk* chunk = take()) return chunk;
  std::unique_lock lock(waitMutex_);
  if (spareSleepers_.empty()) {
    allSleepers_.push_back(std::make_unique<Sleeper>());
    spareSleepers_.push_back(allSleepers_.back().get());
  }
  Sleeper* self = spareSleepers_.back();
  spareSleepers_.pop_back();
  SampleChunk* chunk = nullptr;
  for (;;) {
    self->woken = false;
    sleepers_.push_back(self);
    asleep_.store(sleepers_.size(), std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (stop.load() || (chunk = take())) break;
    self->wake.wait(lock, [self] { return self->woken; });
  }
  // Still listed unless a publish or wakeAll took it out (and will notify a spare: harmless).
  if (!self->woken) {
    sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), self));
    asleep_.store(sleepers_.size(), std::memory_order_relaxed);
  }
  spareSleepers_.push_back(self);
  return chunk;
}

void ChunkPool::release(SampleChunk* chunk) {
  held_.fetch_sub(1);
  // Against the fence in publish: a publish that still counted this chunk held left its own
  // chunk to this thread, whose next look must then see it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  free_.tryPush(chunk);
}

void ChunkPool::leave() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (asleep_.load(std::memory_order_relaxed) > 0) wakeOneIfUnclaimed();
}

void ChunkPool::wakeAll() {
  std::vector<Sleeper*> woken;
  {
    std::lock_guard lock(waitMutex_);
    for (Sleeper* sleeper : sleepers_) sleeper->woken = true;
    woken.swap(sleepers_);
    asleep_.store(0, std::memory_order_relaxed);
  }
  for (Sleeper* sleeper : woken) sleeper->wake.notify_one();
}

}  // namespace planemux
