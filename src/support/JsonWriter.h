#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/Json.h"

namespace planemux {

// Writes JSON text straight into a string, in exactly the forms writeJson gives a tree (it is
// writeJson's own writer): no spaces, integers as integers, doubles and floats in their JVM forms
// (formatDouble, formatFloat), NaN and infinities as null. Saves building a tree only to write it.
// The writer places the commas; the caller keeps the structure (a key before every member of an
// object, each begin closed by its end).
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);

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

  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  // The comma before a value or a key that follows another member or element.
  void separate();
  void unsignedInteger(std::uint64_t value);

  std::string text_;
  bool afterValue_ = false;
};

}  // namespace planemux
