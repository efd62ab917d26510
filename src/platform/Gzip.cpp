#include "platform/Gzip.h"

#include <libdeflate.h>

#include <memory>
#include <stdexcept>

namespace planemux {
namespace {

// zlib's default level; libdeflate's levels 1 to 9 follow the same scale.
constexpr int COMPRESSION_LEVEL = 6;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

// A compressor per call: its tables are set up anew for every member anyway, and a thread that
// is done answering holds none.
std::string gzipMember(std::string_view data) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(COMPRESSION_LEVEL));
  if (!compressor) throw std::runtime_error("no memory for the gzip compressor");
  const std::size_t bound = libdeflate_gzip_compress_bound(compressor.get(), data.size());
  // Left unfilled: only the member's own bytes are written and copied out.
  std::unique_ptr<char[]> buffer(new char[bound]);
  const std::size_t size = libdeflate_gzip_compress(compressor.get(), data.data(), data.size(), buffer.get(), bound);
  if (size == 0) throw std::runtime_error("gzip compression failed");
  return std::string(buffer.get(), size);
}

}  // namespace planemux
