#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace planemux {

// The one entry point of the feed decoders. Implementations keep no state between calls,
// so one decoder may be called from several threads at once.
class IBinaryProcessor {
 public:
  virtual ~IBinaryProcessor() = default;
  // Decodes the first `length` bytes of `data`. `prefix` tags debug lines; `color` goes to the
  // aircraft this call creates. Callers ignore the result.
  virtual bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
                       const std::optional<std::string>& color) = 0;
};

// A feed decoder for a reader that keeps its stream's unfinished tail.
class IStreamProcessor : public IBinaryProcessor {
 public:
  // Decodes the whole records at the start of `data` and answers how many bytes they (and the
  // bytes skipped between them) took; the rest belongs in front of the next read.
  virtual std::size_t processStream(const std::uint8_t* data, std::size_t length,
                                    const std::optional<std::string>& color) = 0;
};

}  // namespace planemux
