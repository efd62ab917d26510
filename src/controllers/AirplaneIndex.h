#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace planemux {

class Airplane;

// The aircraft table's index from address to aircraft: open addressing with linear probing in
// one array of (address, aircraft) slots kept at most half full, so that a look-up reads one or
// two adjacent slots and follows no list node. An erase shifts the slots after it back, so that
// no slot is ever marked deleted and probe runs stay as short as the fill allows; the array
// halves when a quarter of half of it is in use.
//
// Not locked: the owner's table lock guards it.
class AirplaneIndex {
 public:
  // The aircraft of an address, or none.
  Airplane* find(std::int32_t icao24) const {
    if (size_ == 0) return nullptr;
    for (std::size_t i = home(icao24);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.airplane == nullptr) return nullptr;
      if (slot.icao24 == icao24) return slot.airplane;
    }
  }
  // `icao24` must not be in the index yet; `airplane` is not none.
  void insert(std::int32_t icao24, Airplane* airplane);
  // Nothing when the address is not in the index.
  void erase(std::int32_t icao24);
  void clear();
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return mask_ + 1; }

 private:
  static constexpr std::size_t MIN_CAPACITY = 16;

  struct Slot {
    std::int32_t icao24;
    Airplane* airplane;  // none: the slot is free
  };

  // Fibonacci hashing: the high bits of the address times 2^64 / golden ratio, so that addresses
  // handed out in blocks (one country's, one operator's) spread over the array.
  std::size_t home(std::int32_t icao24) const {
    return static_cast<std::size_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(icao24)) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  void place(std::int32_t icao24, Airplane* airplane);
  void rebuild(std::size_t capacity);

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;  // the capacity less one; the capacity is a power of two
  int shift_ = 63;        // 64 less the capacity's bits
  std::size_t size_ = 0;
};

}  // namespace planemux
