#include "platform/WriterFirstMutex.h"

#include <cassert>

#include "support/ThreadSlot.h"

namespace planemux {

// A reader's increment of its slot and a writer's announcement are both sequentially
// consistent, and each side reads the other's afterwards: either the writer sees the reader in
// its slot and waits for it, or the reader sees the writer and steps back.

WriterFirstMutex::ReaderSlot& WriterFirstMutex::ownSlot() { return slots_[threadSlot() % READER_SLOTS]; }

const WriterFirstMutex::ReaderSlot& WriterFirstMutex::ownSlot() const { return slots_[threadSlot() % READER_SLOTS]; }

void WriterFirstMutex::assertSharedHeld() const { assert(ownSlot().readers.load() != 0); }

void WriterFirstMutex::leave(ReaderSlot& slot) {
  slot.readers.fetch_sub(1);
  if (writers_.load() != 0) slot.readers.notify_all();
}

void WriterFirstMutex::lock_shared() {
  ReaderSlot& slot = ownSlot();
  while (true) {
    slot.readers.fetch_add(1);
    std::uint32_t writers = writers_.load();
    if (writers == 0) return;
    leave(slot);
    writers_.wait(writers);
  }
}

bool WriterFirstMutex::try_lock_shared() {
  ReaderSlot& slot = ownSlot();
  slot.readers.fetch_add(1);
  if (writers_.load() == 0) return true;
  leave(slot);
  return false;
}

void WriterFirstMutex::unlock_shared() { leave(ownSlot()); }

void WriterFirstMutex::waitForReaders() {
  for (ReaderSlot& slot : slots_) {
    for (std::uint32_t readers = slot.readers.load(); readers != 0; readers = slot.readers.load()) {
      slot.readers.wait(readers);
    }
  }
}

void WriterFirstMutex::lock() {
  writers_.fetch_add(1);  // from here on new readers wait
  exclusive_.lock();
  waitForReaders();
}

bool WriterFirstMutex::try_lock() {
  if (!exclusive_.try_lock()) return false;
  writers_.fetch_add(1);
  for (ReaderSlot& slot : slots_) {
    if (slot.readers.load() != 0) {
      releaseWriter();
      return false;
    }
  }
  return true;
}

void WriterFirstMutex::unlock() { releaseWriter(); }

void WriterFirstMutex::releaseWriter() {
  exclusive_.unlock();
  if (writers_.fetch_sub(1) == 1) writers_.notify_all();
}

}  // namespace planemux
