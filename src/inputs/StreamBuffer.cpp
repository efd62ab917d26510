#include "inputs/StreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace planemux {

StreamBuffer::StreamBuffer(std::size_t capacity) : bytes_(capacity) {}

void StreamBuffer::clearRoom() {
  if (written_ > size_)
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(size_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(written_), 0);
  written_ = size_;
}

void StreamBuffer::commit(std::size_t count) {
  written_ = std::max(written_, size_ + count);
  std::size_t dropped = std::min(skip_, count);
  skip_ -= dropped;
  if (dropped > 0) std::memmove(bytes_.data() + size_, bytes_.data() + size_ + dropped, count - dropped);
  size_ += count - dropped;
}

void StreamBuffer::consume(std::size_t consumed) {
  if (consumed >= size_) {
    // With 10 bytes held, consuming 13 leaves a skip of 3; a following read of 5 then keeps its
    // last 2.
    skip_ += consumed - size_;
    size_ = 0;
    return;
  }
  std::memmove(bytes_.data(), bytes_.data() + consumed, size_ - consumed);
  size_ -= consumed;
}

void StreamBuffer::clear() {
  size_ = 0;
  skip_ = 0;
}

}  // namespace planemux
