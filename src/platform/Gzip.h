#pragma once

#include <string>
#include <string_view>

namespace planemux {

// One complete gzip member (RFC 1952) of `data`, compressed whole by libdeflate at zlib's default
// level (6), without a sync flush. Thread-safe. Throws std::runtime_error should compression fail
// (no memory for the compressor).
std::string gzipMember(std::string_view data);

}  // namespace planemux
