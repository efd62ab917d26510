/*
 * Compresses a byte string in memory into one gzip member by running zlib's deflate in finish mode
 * until the stream ends.
 */
#include "platform/Gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace planemux {
namespace {

constexpr std::size_t CHUNK_SIZE = 512;
constexpr int GZIP_WINDOW_BITS = 15 + 16;  // the largest window, with a gzip header and trailer
constexpr int MEMORY_LEVEL = 8;            // zlib's default

}  // namespace

std::string gzipMember(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error(stream.msg != nullptr ? stream.msg : "deflateInit2 failed");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());

  std::string member;
  unsigned char chunk[CHUNK_SIZE];
  int status;
  // All input is handed over up front, so each pass only drains output, and a filled chunk means
  // another pass. A member of 1200 bytes is appended as 512, 512 and 176 bytes.
  do {
    stream.next_out = chunk;
    stream.avail_out = CHUNK_SIZE;
    status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw std::runtime_error("deflate failed");
    }
    member.append(reinterpret_cast<char*>(chunk), CHUNK_SIZE - stream.avail_out);
  } while (status != Z_STREAM_END);
  deflateEnd(&stream);
  return member;
}

}  // namespace planemux
