/*
 * Stores one aircraft's events in arrival order, packing a position that fits into a small entry
 * and holding anything else by shared pointer. A push appends to the last block and, for a
 * position, notes its sequence number and timestamp; a walk hands out items that decode their
 * entry or read the shared event when asked. Sequence numbers keep counting across drops, so the
 * newest position stays identifiable after older entries go. Entries marked SHARED and the
 * pointers in shared_ must stay in the same order, since they are matched by counting.
 */
#include "domain/EventHistory.h"

#include <algorithm>
#include <limits>

#include "domain/Events.h"

namespace planemux {
namespace {

template <typename Narrow>
bool fits(std::int64_t value) {
  return value >= std::numeric_limits<Narrow>::min() && value <= std::numeric_limits<Narrow>::max();
}

constexpr int HEADING_BITS = 9;
constexpr std::int32_t HEADING_MAX = (1 << HEADING_BITS) - 1;
// The altitude gets the 23 bits above the heading, so it ranges from -4194304 to 4194303 and the
// heading from 0 to 511.
constexpr std::int32_t ALTITUDE_MIN = -(1 << (31 - HEADING_BITS));
constexpr std::int32_t ALTITUDE_MAX = (1 << (31 - HEADING_BITS)) - 1;

// a - b, or none when it overflows.
bool difference(std::int64_t a, std::int64_t b, std::int64_t& result) { return !__builtin_sub_overflow(a, b, &result); }

}  // namespace

PositionRecord PositionRecord::of(const GeoEvent& event) {
  return {event.timestamp.load(), event.positionTime, event.latitude, event.longitude,
          event.altitude,         event.heading,      event.speed,    event.vspeed};
}

std::shared_ptr<GeoEvent> PositionRecord::toEvent() const {
  return std::make_shared<GeoEvent>(timestamp, altitude, latitude, longitude, positionTime, heading, speed, vspeed);
}

std::int64_t EventHistory::Item::timestamp() const {
  // A refresh changes only the time kept beside the entries, so that one takes precedence over the
  // stored time.
  if (newestPosition_) return history_.newestPositionTimestamp_;
  if (shared_ != nullptr) return (*shared_)->timestamp.load();
  return history_.decode(entry_).timestamp;
}

PositionRecord EventHistory::Item::position() const {
  PositionRecord record =
      shared_ != nullptr ? PositionRecord::of(static_cast<const GeoEvent&>(**shared_)) : history_.decode(entry_);
  if (newestPosition_) record.timestamp = history_.newestPositionTimestamp_;
  return record;
}

void EventHistory::Item::writeJson(JsonWriter& out) const {
  if (shared_ != nullptr) {
    (*shared_)->writeJson(out);
    return;
  }
  const PositionRecord r = position();
  GeoEvent(r.timestamp, r.altitude, r.latitude, r.longitude, r.positionTime, r.heading, r.speed, r.vspeed)
      .writeJson(out);
}

std::shared_ptr<const ADSBEvent> EventHistory::Item::event() const {
  if (shared_ != nullptr) return *shared_;
  return position().toEvent();
}

// Tests every value before the first write to the entry. An offset in 32-bit milliseconds reaches
// about 24.8 days either way, and a speed of -32768 is refused because the entry would then read
// as SHARED.
bool EventHistory::compact(const GeoEvent& position, Entry& entry) const {
  std::int64_t positionOffset = 0;
  std::int64_t timestampOffset = 0;
  if (!difference(position.positionTime, base_, positionOffset) || !fits<std::int32_t>(positionOffset)) return false;
  if (!difference(position.timestamp.load(), position.positionTime, timestampOffset) ||
      !fits<std::int32_t>(timestampOffset)) {
    return false;
  }
  if (position.altitude < ALTITUDE_MIN || position.altitude > ALTITUDE_MAX || position.heading < 0 ||
      position.heading > HEADING_MAX || position.speed == SHARED || !fits<std::int16_t>(position.speed) ||
      !fits<std::int16_t>(position.vspeed)) {
    return false;
  }
  entry.latitude = position.latitude;
  entry.longitude = position.longitude;
  entry.positionTime = static_cast<std::int32_t>(positionOffset);
  entry.timestamp = static_cast<std::int32_t>(timestampOffset);
  // Altitude 35000 with heading 270 becomes 35000 * 512 + 270 = 17920270.
  entry.altitudeAndHeading = static_cast<std::int32_t>(static_cast<std::uint32_t>(position.altitude) << HEADING_BITS |
                                                       static_cast<std::uint32_t>(position.heading));
  entry.speed = static_cast<std::int16_t>(position.speed);
  entry.vspeed = static_cast<std::int16_t>(position.vspeed);
  return true;
}

PositionRecord EventHistory::decode(const Entry& entry) const {
  PositionRecord record{};
  record.positionTime = base_ + entry.positionTime;
  record.timestamp = record.positionTime + entry.timestamp;
  record.latitude = entry.latitude;
  record.longitude = entry.longitude;
  // The shift keeps the sign: altitude -100 with heading 90 is stored as -51110 and comes back as
  // -100 and 90.
  record.altitude = entry.altitudeAndHeading >> HEADING_BITS;
  record.heading = entry.altitudeAndHeading & HEADING_MAX;
  record.speed = entry.speed;
  record.vspeed = entry.vspeed;
  return record;
}

// Blocks hold 4, 8, 16, 32 and then 64 entries. The returned entry is uninitialized, so the caller
// must fill it or mark it SHARED.
EventHistory::Entry& EventHistory::append() {
  if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
    const std::uint32_t capacity =
        blocks_.empty() ? FIRST_BLOCK_ENTRIES : std::min(blocks_.back().capacity * 2, BLOCK_ENTRIES);
    blocks_.push_back(Block{std::make_unique_for_overwrite<Entry[]>(capacity), capacity, 0});
  }
  Block& last = blocks_.back();
  ++size_;
  return last.entries[last.used++];
}

void EventHistory::markNewestPosition(std::int64_t timestamp) {
  // Counts on append() having already raised size_: with 10 dropped and 5 held, the newest entry
  // is number 14.
  newestPositionSequence_ = dropped_ + size_ - 1;
  newestPositionTimestamp_ = timestamp;
}

bool EventHistory::pushCompactPosition(const GeoEvent& position) {
  // The base may move only while no compact entry depends on it; the first one then has offset 0.
  if (compactEntries_ == 0) base_ = position.positionTime;
  Entry entry;
  if (!compact(position, entry)) return false;
  append() = entry;
  ++compactEntries_;
  markNewestPosition(position.timestamp.load());
  return true;
}

void EventHistory::pushEvent(const std::shared_ptr<ADSBEvent>& event) {
  const bool position = event->kind() == EventKind::Geo;
  if (position && pushCompactPosition(static_cast<const GeoEvent&>(*event))) return;
  append().speed = SHARED;
  if (!shared_) shared_ = std::make_unique<std::deque<std::shared_ptr<ADSBEvent>>>();
  shared_->push_back(event);
  if (position) markNewestPosition(event->timestamp.load());
}

void EventHistory::dropOldest(std::size_t count) {
  count = std::min(count, size_);
  while (count > 0) {
    Block& first = blocks_.front();
    // With front_ at 1 in a full block of 4, dropping 5 takes 3 here, removes the block, and takes
    // 2 from the next.
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(count, first.used - front_));
    for (std::uint32_t i = front_; i < front_ + take; ++i) {
      if (first.entries[i].shared()) {
        // The oldest SHARED entry always owns the front pointer, so both leave together.
        shared_->pop_front();
      } else {
        --compactEntries_;
      }
    }
    front_ += take;
    size_ -= take;
    dropped_ += take;
    count -= take;
    if (front_ == first.used) {
      blocks_.erase(blocks_.begin());
      front_ = 0;
    }
  }
}

void EventHistory::dropThroughNewestPosition() {
  // UINT64_MAX means no position was ever pushed, and a number below dropped_ means it is already
  // gone. With 10 dropped and the newest position at 12, three entries go.
  if (newestPositionSequence_ != UINT64_MAX && newestPositionSequence_ >= dropped_) {
    dropOldest(newestPositionSequence_ - dropped_ + 1);
  }
}

}  // namespace planemux
