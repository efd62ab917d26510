#pragma once

#include <atomic>
#include <memory>

namespace planemux {

class Airplane;
class GeoEvent;

// A position waiting for the geo trigger's worker.
struct GeoEventItem {
  std::shared_ptr<Airplane> airplane;
  std::shared_ptr<GeoEvent> event;
  GeoEventItem* next = nullptr;
};

// The items taken from the queue at once, oldest first; frees what is not popped.
class GeoEventBatch {
 public:
  explicit GeoEventBatch(GeoEventItem* oldest) : head_(oldest) {}
  ~GeoEventBatch() {
    while (pop()) {
    }
  }
  GeoEventBatch(const GeoEventBatch&) = delete;
  GeoEventBatch& operator=(const GeoEventBatch&) = delete;

  bool empty() const { return head_ == nullptr; }
  std::unique_ptr<GeoEventItem> pop() {
    std::unique_ptr<GeoEventItem> item(head_);
    if (item) head_ = item->next;
    return item;
  }

 private:
  GeoEventItem* head_;
};

// Many producers, one consumer, lock-free: push is one compare-and-swap on a stack head (no
// lock, no allocation beyond the item); the consumer takes the whole stack with one exchange
// and turns it into arrival order. Taking everything at once leaves no node for a producer
// to race on, so there is no ABA case.
class GeoEventQueue {
 public:
  GeoEventQueue() = default;
  ~GeoEventQueue() { takeAll(); }
  GeoEventQueue(const GeoEventQueue&) = delete;
  GeoEventQueue& operator=(const GeoEventQueue&) = delete;

  void push(std::unique_ptr<GeoEventItem> item) {
    GeoEventItem* node = item.release();
    node->next = head_.load(std::memory_order_relaxed);
    while (!head_.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }

  // Everything pushed so far, oldest first; the queue is left empty.
  GeoEventBatch takeAll() {
    GeoEventItem* newest = head_.exchange(nullptr, std::memory_order_acquire);
    GeoEventItem* oldest = nullptr;
    while (newest != nullptr) {
      GeoEventItem* next = newest->next;
      newest->next = oldest;
      oldest = newest;
      newest = next;
    }
    return GeoEventBatch(oldest);
  }

  bool empty() const { return head_.load(std::memory_order_acquire) == nullptr; }

 private:
  std::atomic<GeoEventItem*> head_{nullptr};
};

}  // namespace planemux
