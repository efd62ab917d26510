#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "domain/ADSBEvent.h"
#include "support/JsonWriter.h"

namespace planemux {

class GeoEvent;

// A kept position as the history hands it out.
struct PositionRecord {
  std::int64_t timestamp;     // ms since the epoch
  std::int64_t positionTime;  // ms since the epoch: when the position held
  double latitude;
  double longitude;
  std::int32_t altitude;
  std::int32_t heading;
  std::int32_t speed;
  std::int32_t vspeed;

  static PositionRecord of(const GeoEvent& event);
  std::shared_ptr<GeoEvent> toEvent() const;
};

// The history of one aircraft, oldest first. A position is copied into a compact entry of 36
// bytes (its coordinates exact, its times as offsets), in blocks that grow up to BLOCK_ENTRIES;
// another event (kept with recordAll), or a position whose values do not fit an entry, is held
// by its shared pointer. Only the newest position's timestamp changes afterwards (a repeat
// refreshes it), so it is held once, beside the entries. Not locked: the owner's event lock
// guards it.
class EventHistory {
  struct Entry;

 public:
  static constexpr std::uint32_t FIRST_BLOCK_ENTRIES = 4;
  static constexpr std::uint32_t BLOCK_ENTRIES = 64;

  // One entry as a walk hands it over.
  class Item {
   public:
    bool isPosition() const { return kind() == EventKind::Geo; }
    EventKind kind() const { return shared_ == nullptr ? EventKind::Geo : (*shared_)->kind(); }
    std::int64_t timestamp() const;
    // Only for a position.
    PositionRecord position() const;
    void writeJson(JsonWriter& out) const;
    // The event itself, or a new one made of the entry's values.
    std::shared_ptr<const ADSBEvent> event() const;

   private:
    friend class EventHistory;
    Item(const EventHistory& history, const Entry& entry, const std::shared_ptr<ADSBEvent>* shared, bool newest)
        : history_(history), entry_(entry), shared_(shared), newestPosition_(newest) {}

    const EventHistory& history_;
    const Entry& entry_;
    const std::shared_ptr<ADSBEvent>* shared_;  // none for a compact entry
    bool newestPosition_;
  };

  EventHistory() = default;
  EventHistory(const EventHistory&) = delete;
  EventHistory& operator=(const EventHistory&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void pushEvent(const std::shared_ptr<ADSBEvent>& event);
  // Appends a position as a compact entry; false, appending nothing, when its values do not fit one.
  bool pushCompactPosition(const GeoEvent& position);
  // Drops the `count` oldest entries.
  void dropOldest(std::size_t count);
  // Drops the newest position and every entry older than it.
  void dropThroughNewestPosition();
  // A repeat of the newest position sets its timestamp.
  void refreshNewestPosition(std::int64_t timestamp) { newestPositionTimestamp_ = timestamp; }

  // Calls visit(const Item&) for each entry, oldest first.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    std::size_t shared = 0;
    std::uint64_t sequence = dropped_;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const Block& block = blocks_[b];
      for (std::uint32_t i = (b == 0 ? front_ : 0); i < block.used; ++i, ++sequence) {
        const Entry& entry = block.entries[i];
        visit(item(entry, entry.shared() ? &(*shared_)[shared++] : nullptr, sequence));
      }
    }
  }

  // Calls visit(const Item&) for each entry, newest first, while it answers true.
  template <typename Visit>
  void forEachNewestFirst(Visit&& visit) const {
    std::size_t shared = shared_ ? shared_->size() : 0;
    std::uint64_t sequence = dropped_ + size_;
    for (std::size_t b = blocks_.size(); b-- > 0;) {
      const Block& block = blocks_[b];
      const std::uint32_t first = b == 0 ? front_ : 0;
      for (std::uint32_t i = block.used; i-- > first;) {
        const Entry& entry = block.entries[i];
        if (!visit(item(entry, entry.shared() ? &(*shared_)[--shared] : nullptr, --sequence))) return;
      }
    }
  }

 private:
  // A position in 32 bytes: the exact coordinates, the position time as an offset from base_,
  // the timestamp as an offset from the position time, altitude and heading in one word. With
  // speed SHARED the values are unused: the event is the next one in shared_.
  struct Entry {
    double latitude;
    double longitude;
    std::int32_t positionTime;
    std::int32_t timestamp;
    std::int32_t altitudeAndHeading;  // altitude (23 bits, signed) above heading (9 bits)
    std::int16_t speed;
    std::int16_t vspeed;

    bool shared() const { return speed == SHARED; }
  };
  static constexpr std::int16_t SHARED = INT16_MIN;
  static_assert(sizeof(Entry) == 32);

  struct Block {
    std::unique_ptr<Entry[]> entries;
    std::uint32_t capacity;
    std::uint32_t used;
  };

  Item item(const Entry& entry, const std::shared_ptr<ADSBEvent>* shared, std::uint64_t sequence) const {
    return Item(*this, entry, shared, sequence == newestPositionSequence_);
  }
  bool compact(const GeoEvent& position, Entry& entry) const;
  Entry& append();
  void markNewestPosition(std::int64_t timestamp);
  PositionRecord decode(const Entry& entry) const;

  std::vector<Block> blocks_;
  std::uint32_t front_ = 0;  // the first entry in use of blocks_.front()
  std::size_t size_ = 0;
  std::uint64_t dropped_ = 0;       // entries dropped so far: the sequence number of the oldest
  std::int64_t base_ = 0;           // the position time the compact entries' offsets count from
  std::size_t compactEntries_ = 0;  // set anew while there are none
  std::unique_ptr<std::deque<std::shared_ptr<ADSBEvent>>> shared_;  // made on the first need
  std::uint64_t newestPositionSequence_ = UINT64_MAX;
  std::int64_t newestPositionTimestamp_ = 0;
};

}  // namespace planemux
