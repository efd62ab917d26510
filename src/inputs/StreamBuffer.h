#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace planemux {

// The read buffer of one connection's reader, which keeps the unfinished tail of the stream
// (a frame or line cut by a read boundary) in front of the next read, so that every frame is
// decoded once and whole while the decoders stay stateless.
//
//   [ tail kept from the last scan | bytes of the new read | room ]
//   ^ data()                                               ^ room()
//
// Used by its reader thread alone.
class StreamBuffer {
 public:
  explicit StreamBuffer(std::size_t capacity);

  // Where the next read goes and how many bytes it may take (0 when the tail fills the buffer).
  std::uint8_t* room() { return bytes_.data() + size_; }
  // Sets every byte of the room to zero, so that a decoder sees zeros past what was read. Only
  // what earlier reads wrote there is cleared: the cost follows the data, not the capacity.
  void clearRoom();
  std::size_t roomSize() const { return bytes_.size() - size_; }
  std::size_t capacity() const { return bytes_.size(); }

  // Takes `count` bytes just read into room(); bytes the last scan already accounted for are dropped.
  void commit(std::size_t count);

  // The bytes waiting for the decoder: the kept tail followed by what was read since.
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }

  // The decoder took `consumed` bytes of data(); the rest moves to the front. A count beyond
  // size() means the decoder skipped bytes that have not arrived yet: they are dropped on arrival.
  void consume(std::size_t consumed);

  // Forgets the tail (a new connection starts a new stream).
  void clear();

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
  std::size_t skip_ = 0;
  std::size_t written_ = 0;  // bytes past this one are zero
};

}  // namespace planemux
