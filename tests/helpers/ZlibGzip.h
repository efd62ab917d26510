#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace planemux::testing {

// One gzip member of `data` as zlib writes it at its default level, through a 512-byte output
// buffer: the reference the app's gzip answers are measured against, in size and in speed.
inline std::string zlibGzipMember(std::string_view data) {
  constexpr int GZIP_WINDOW_BITS = 15 + 16;  // the largest window, with a gzip header and trailer
  constexpr int MEMORY_LEVEL = 8;            // zlib's default
  constexpr std::size_t CHUNK_SIZE = 512;
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string member;
  unsigned char chunk[CHUNK_SIZE];
  int status;
  do {
    stream.next_out = chunk;
    stream.avail_out = CHUNK_SIZE;
    status = deflate(&stream, Z_FINISH);
    member.append(reinterpret_cast<char*>(chunk), CHUNK_SIZE - stream.avail_out);
  } while (status == Z_OK);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return member;
}

}  // namespace planemux::testing
