#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "support/Json.h"

namespace planemux::feedjson {

// What a decoder reads of a web-feed answer: the list of aircraft under the root's `list` and the
// root's `rootMembers`. Of an object listed, only `elementMembers` are kept; of an array listed,
// only the elements at `elementColumns`, the others held as null. An empty set keeps everything.
struct DocumentShape {
  std::string_view list;
  std::initializer_list<std::string_view> rootMembers;
  std::initializer_list<std::string_view> elementMembers;
  std::initializer_list<std::size_t> elementColumns;
};

// An answer is read twice, in time linear in its length and holding no more than one element at
// a time: once whole, as a document tree would be read before anything of it is used, for its
// root; then element by element. A raised `cancel` ends either reading at the next element.
struct DocumentRoot {
  // The root with the members read; the list, when it is an array, is held here empty.
  Json root;
  std::size_t lists = 0;  // the times the list's key came; the last one counts, as for every key
};

// The first reading. Throws FeedValueError with the parser's message on a text that is not JSON,
// and "A JSONObject text must begin with '{'" on a root that is not an object. None when cancelled.
std::optional<DocumentRoot> readRoot(const std::uint8_t* data, std::int32_t length, const DocumentShape& shape,
                                     const std::atomic<bool>* cancel);

// The second reading, of the text `root` was read from, whose list is an array: calls `each` with
// every element and its index, in order, and answers their number; none when cancelled. What
// `each` throws ends the reading.
using ElementHandler = std::function<void(const Json& element, std::size_t index)>;
std::optional<std::size_t> forEachElement(const std::uint8_t* data, std::int32_t length, const DocumentShape& shape,
                                          const DocumentRoot& root, const std::atomic<bool>* cancel,
                                          const ElementHandler& each);

inline bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace planemux::feedjson
