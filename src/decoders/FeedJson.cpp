/*
 * Turns single JSON values into C++ numbers, texts and containers, failing in one way: a
 * FeedValueError that names the value and the kind expected. Finding and converting are separate
 * steps: a caller looks a value up through `member`, `element` or `required`, then hands it to a
 * reader with a FeedField, which serves the message alone. No state is kept between calls.
 * References and pointers handed back lead into the caller's document and last no longer than it
 * does.
 */
#include "decoders/FeedJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/Numbers.h"

namespace planemux {
namespace {

FeedValueError wrongKind(const FeedField& field, std::string_view kind) {
  return FeedValueError(field.describe() + " is not " + std::string(kind) + ".");
}

// The value must be a JSON number. Its three stored forms are read apart, because going through
// double would round large 64-bit integers.
template <typename Integer>
Integer saturate(const Json& value) {
  // Asked first, since is_number_integer is true for unsigned values too, and 2^63 or more read as
  // int64 would come out negative.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())
               ? std::numeric_limits<Integer>::max()
               : static_cast<Integer>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number > std::int64_t{std::numeric_limits<Integer>::max()}) return std::numeric_limits<Integer>::max();
    if (number < std::int64_t{std::numeric_limits<Integer>::min()}) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(number);
  }
  double number = value.get<double>();
  // NaN would pass both comparisons below and reach the cast, which is undefined for it.
  if (std::isnan(number)) return 0;
  // The largest values are not exact doubles: compare against the bound that is.
  constexpr double LIMIT = -static_cast<double>(std::numeric_limits<Integer>::min());
  // For int32 the bound is 2147483648.0: 2147483647.9 stays below it and is cut to 2147483647,
  // while 3e9 saturates. -3.7 gives -3.
  if (number >= LIMIT) return std::numeric_limits<Integer>::max();
  if (number <= -LIMIT) return std::numeric_limits<Integer>::min();
  return static_cast<Integer>(number);
}

}  // namespace

std::string FeedField::describe() const {
  // The empty key is what marks an index, so FeedField{{}, 16} reads as JSONArray[16].
  if (!key.empty()) return "JSONObject[\"" + std::string(key) + "\"]";
  return "JSONArray[" + std::to_string(index) + "]";
}

namespace feedjson {

const Json* member(const Json& objectValue, std::string_view key) {
  auto found = objectValue.find(key);
  if (found == objectValue.end() || found->is_null()) return nullptr;
  return &*found;
}

const Json* element(const Json& arrayValue, std::size_t index) {
  // Checked before indexing, because a const array indexed past its end is undefined behaviour.
  if (index >= arrayValue.size()) return nullptr;
  const Json& value = arrayValue[index];
  return value.is_null() ? nullptr : &value;
}

const Json& required(const Json& objectValue, std::string_view key) {
  const Json* value = member(objectValue, key);
  if (!value) throw FeedValueError(FeedField{key}.describe() + " not found.");
  return *value;
}

const Json& required(const Json& arrayValue, std::size_t index) {
  const Json* value = element(arrayValue, index);
  if (!value) throw FeedValueError(FeedField{{}, index}.describe() + " not found.");
  return *value;
}

double decimal(const Json& value, const FeedField& field) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    try {
      return parseDecimalDouble(value.get_ref<const std::string&>());
    } catch (const NumberFormatError&) {
      throw wrongKind(field, "a number");
    }
  }
  throw wrongKind(field, "a number");
}

std::int32_t integer(const Json& value, const FeedField& field) {
  if (value.is_number()) return saturate<std::int32_t>(value);
  if (value.is_string()) {
    try {
      return parseDecimalInt(value.get_ref<const std::string&>());
    } catch (const NumberFormatError&) {
      throw wrongKind(field, "an int");
    }
  }
  throw wrongKind(field, "an int");
}

std::int64_t longInteger(const Json& value, const FeedField& field) {
  if (value.is_number()) return saturate<std::int64_t>(value);
  if (value.is_string()) {
    try {
      return parseDecimalLong(value.get_ref<const std::string&>());
    } catch (const NumberFormatError&) {
      throw wrongKind(field, "a long");
    }
  }
  throw wrongKind(field, "a long");
}

const std::string& text(const Json& value, const FeedField& field) {
  if (!value.is_string()) throw wrongKind(field, "a string");
  return value.get_ref<const std::string&>();
}

bool boolean(const Json& value, const FeedField& field) {
  if (!value.is_boolean()) throw wrongKind(field, "a Boolean");
  return value.get<bool>();
}

const Json& array(const Json& value, const FeedField& field) {
  if (!value.is_array()) throw wrongKind(field, "a JSONArray");
  return value;
}

const Json& object(const Json& value, const FeedField& field) {
  if (!value.is_object()) throw wrongKind(field, "a JSONObject");
  return value;
}

// At the extremes the difference is 2^61 - (-2^61) = 2^62, still below the int64 limit of 2^63 -
// 1.
std::int64_t boundedTimeMs(std::int64_t ms) { return std::clamp(ms, -TIME_LIMIT_MS, TIME_LIMIT_MS); }

std::size_t characterCount(std::string_view textValue) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx: "é" is C3 A9, and A9 & C0 is 80, so the two bytes
  // count as one.
  for (unsigned char c : textValue) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace feedjson
}  // namespace planemux
