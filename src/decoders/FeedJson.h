#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/Json.h"

namespace planemux {

// A value of a web-feed document that is missing or not of the kind read. The message names
// the value as the JSON reader does: JSONObject["hex"] or JSONArray[16].
class FeedValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a value sits in its document, for the messages only: a key of an object, or an index.
struct FeedField {
  std::string_view key;
  std::size_t index = 0;
  std::string describe() const;
};

// The readings the web-feed decoders share. A member or element counts as present when it exists
// and is not JSON null. A decimal is a JSON number or a string holding one; an integer is a JSON
// number cut toward zero (saturating at the ends of the range) or a string holding a base-10
// integer; a text must be a JSON string. Every failed reading throws FeedValueError.
namespace feedjson {

// The present member or element, or nullptr.
const Json* member(const Json& object, std::string_view key);
const Json* element(const Json& array, std::size_t index);

// The member or element that must be present.
const Json& required(const Json& object, std::string_view key);
const Json& required(const Json& array, std::size_t index);

double decimal(const Json& value, const FeedField& field);
std::int32_t integer(const Json& value, const FeedField& field);
std::int64_t longInteger(const Json& value, const FeedField& field);
const std::string& text(const Json& value, const FeedField& field);
bool boolean(const Json& value, const FeedField& field);
const Json& array(const Json& value, const FeedField& field);
const Json& object(const Json& value, const FeedField& field);

// A time from the feed, in ms, held within ±2^61 (some 73 million years) so that the difference
// of two such times, or of one and the clock, never overflows.
inline constexpr std::int64_t TIME_LIMIT_MS = std::int64_t{1} << 61;
std::int64_t boundedTimeMs(std::int64_t ms);

// The number of characters of UTF-8 text (continuation bytes not counted).
std::size_t characterCount(std::string_view text);

}  // namespace feedjson
}  // namespace planemux
