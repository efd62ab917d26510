#pragma once

#include <string>
#include <string_view>

namespace planemux {

// One complete gzip member (RFC 1952) of `data`: zlib's deflate at its default level, the
// compressor writing through a 512-byte buffer, finished without a sync flush. Thread-safe.
// Throws std::runtime_error with zlib's message should compression fail.
std::string gzipMember(std::string_view data);

}  // namespace planemux
