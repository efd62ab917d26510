#include "controllers/AirplaneIndex.h"

#include <bit>

namespace planemux {

void AirplaneIndex::insert(std::int32_t icao24, Airplane* airplane) {
  if (slots_ == nullptr) {
    rebuild(MIN_CAPACITY);
  } else if ((size_ + 1) * 2 > capacity()) {
    rebuild(capacity() * 2);
  }
  place(icao24, airplane);
  ++size_;
}

void AirplaneIndex::place(std::int32_t icao24, Airplane* airplane) {
  std::size_t i = home(icao24);
  while (slots_[i].airplane != nullptr) i = (i + 1) & mask_;
  slots_[i] = Slot{icao24, airplane};
}

// Each slot after the freed one, up to the next free slot, moves into the hole unless its home
// lies cyclically after the hole and not after the slot itself (then its probe never passed the hole).
void AirplaneIndex::erase(std::int32_t icao24) {
  if (size_ == 0) return;
  std::size_t hole = home(icao24);
  while (slots_[hole].airplane != nullptr && slots_[hole].icao24 != icao24) hole = (hole + 1) & mask_;
  if (slots_[hole].airplane == nullptr) return;
  for (std::size_t next = (hole + 1) & mask_; slots_[next].airplane != nullptr; next = (next + 1) & mask_) {
    const std::size_t wanted = home(slots_[next].icao24);
    const bool staysPut = ((wanted - hole - 1) & mask_) < ((next - hole) & mask_);
    if (staysPut) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{0, nullptr};
  --size_;
  if (capacity() > MIN_CAPACITY && size_ * 8 < capacity()) rebuild(capacity() / 2);
}

void AirplaneIndex::clear() {
  slots_.reset();
  mask_ = 0;
  shift_ = 63;
  size_ = 0;
}

void AirplaneIndex::rebuild(std::size_t capacity) {
  std::unique_ptr<Slot[]> old = std::move(slots_);
  const std::size_t oldCapacity = old ? this->capacity() : 0;
  slots_ = std::make_unique<Slot[]>(capacity);
  mask_ = capacity - 1;
  shift_ = 64 - std::countr_zero(capacity);
  for (std::size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].airplane != nullptr) place(old[i].icao24, old[i].airplane);
  }
}

}  // namespace planemux
