/*
 * Inflates gzip data with zlib, piece by piece through GzipReader or in one call through
 * inflateMember(), which feeds a reader once and checks that it used up the input.
 */
#include "helpers/Inflate.h"

#include <zlib.h>

namespace planemux::testing {

struct GzipReader::Stream {
  // Zeroed allocator fields make zlib use its own default allocation.
  z_stream z{};
};

GzipReader::GzipReader() : stream_(new Stream) {
  // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream_->z, 15 + 16) != Z_OK) failed_ = true;
}

GzipReader::~GzipReader() {
  inflateEnd(&stream_->z);
  delete stream_;
}

std::size_t GzipReader::feed(std::string_view piece) {
  if (complete_ || failed_) return 0;
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<uInt>(piece.size());
  while (z.avail_in > 0 && !complete_) {
    unsigned char out[4096];
    z.next_out = out;
    z.avail_out = sizeof out;
    int status = inflate(&z, Z_NO_FLUSH);
    text_.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
    if (status == Z_STREAM_END) {
      complete_ = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      failed_ = true;
      break;
    }
  }
  // Bytes after the member stay uncounted: 100 bytes of member followed by 20 others return 100.
  return piece.size() - z.avail_in;
}

std::optional<std::string> inflateMember(std::string_view member) {
  GzipReader reader;
  std::size_t used = reader.feed(member);
  if (!reader.complete() || used != member.size()) return std::nullopt;
  return reader.text();
}

}  // namespace planemux::testing
