#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/Json.h"

namespace planemux {

// An object key given as a literal, checked when compiling to need no escaping (no quote,
// backslash or control character), so that it is written as it is.
class JsonKey {
 public:
  // Implicit, so that keys are written as plain literals.
  consteval JsonKey(const char* name) : name_(name) {
    for (char c : name_) {
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') throw "a key that needs escaping";
    }
  }
  std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

// Writes JSON text straight into a string, in exactly the forms writeJson gives a tree (it is
// writeJson's own writer): no spaces, integers as integers, doubles and floats in their JVM forms
// (formatDouble, formatFloat), NaN and infinities as null. Saves building a tree only to write it.
// The writer places the commas; the caller keeps the structure (a key before every member of an
// object, each begin closed by its end).
class JsonWriter {
 public:
  // `capacity`: the length the text is expected to reach, so that it need not grow on the way.
  explicit JsonWriter(std::size_t capacity = 0);

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(JsonKey name) {
    const std::string_view text = name.name();
    char* out = room(text.size() + 3, true);
    *out++ = '"';
    out = std::copy(text.begin(), text.end(), out);
    *out++ = '"';
    *out++ = ':';
    wrote(out, false);
    return *this;
  }
  // A key known only when running (a tree's), escaped as strings are.
  JsonWriter& anyKey(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& number(double value);
  // A single-precision value in the float's own width (0.82f -> 0.82, not 0.8199999928474426).
  JsonWriter& number(float value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A tree, as writeJson writes it.
  JsonWriter& value(const Json& tree);
  // The members of a tree object, into the object open here.
  JsonWriter& members(const Json& object);

  std::string_view text() const { return {buffer_.data(), length_}; }
  std::string take();

 private:
  // Room for `size` more characters at the end of the text, after the comma that a value or a
  // key needs when it follows another member or element (`separated`); answers where to write.
  char* room(std::size_t size, bool separated) {
    if (length_ + size + 1 > buffer_.size()) grow(size + 1);
    char* out = buffer_.data() + length_;
    if (separated && afterValue_) *out++ = ',';
    return out;
  }
  void grow(std::size_t size);
  // The text now ends at `end`; it is followed by a value (a comma before the next one) or not.
  void wrote(char* end, bool isValue) {
    length_ = static_cast<std::size_t>(end - buffer_.data());
    afterValue_ = isValue;
  }
  // A quoted text, then `after` unless it is NUL.
  void quoted(std::string_view text, bool isValue, char after);
  void unsignedInteger(std::uint64_t value);

  std::string buffer_;  // the text is its first length_ characters; the rest is room to write in
  std::size_t length_ = 0;
  bool afterValue_ = false;
};

}  // namespace planemux
