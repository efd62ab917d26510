/*
 * Appends JSON text through raw pointers into a string kept longer than the text. Each token asks
 * room for an upper bound on its length, which also writes a comma if a value came before, then
 * tells wrote where it ended and whether a value is now complete. Trees are walked recursively
 * through the same methods, so both ways of writing give the same text.
 */
#include "support/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace planemux {
namespace {

constexpr std::size_t INTEGER_TEXT_MAX = 20;  // -9223372036854775808, 18446744073709551615
constexpr std::size_t ESCAPE_MAX = 6;         // \u001f
// Doubling an empty buffer gains nothing, so the first growth reaches at least this size.
constexpr std::size_t MIN_GROWTH = 256;

}  // namespace

// The capacity is filled with real characters rather than reserved, because tokens are written
// inside the string's size.
JsonWriter::JsonWriter(std::size_t capacity) : buffer_(capacity, '\0') {}

std::string JsonWriter::take() {
  // Cuts off the spare room before the string is handed over; the length and comma state then
  // start afresh.
  buffer_.resize(length_);
  length_ = 0;
  afterValue_ = false;
  return std::move(buffer_);
}

// Doubling keeps the total copying linear in the text. The buffer may move here, so a pointer
// obtained earlier must not be used afterwards.
void JsonWriter::grow(std::size_t size) { buffer_.resize(std::max({length_ + size, 2 * buffer_.size(), MIN_GROWTH})); }

// Plain bytes are copied; quote, backslash and control characters are escaped; bytes from 0x80
// (UTF-8) pass as they are.
void JsonWriter::quoted(std::string_view text, bool isValue, char after) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Reserves for the worst case, every byte escaped, plus two quotes and the trailing character:
  // one byte asks for 6 + 3 = 9. The loop can then write without checks.
  char* out = room(text.size() * ESCAPE_MAX + 3, true);
  *out++ = '"';
  for (char character : text) {
    // Where char is signed, bytes from 0x80 would be negative and pass for control characters.
    const auto c = static_cast<unsigned char>(character);
    if (c >= 0x20 && c != '"' && c != '\\') {
      *out++ = character;
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      // Only codes below 0x20 get here, so the first two hex digits are zeros: 0x1F adds 1 and f.
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = HEX[c >> 4];
        *out++ = HEX[c & 0xF];
    }
  }
  *out++ = '"';
  if (after != '\0') *out++ = after;
  wrote(out, isValue);
}

JsonWriter& JsonWriter::beginObject() {
  char* out = room(1, true);
  *out++ = '{';
  // An opening brace is not a finished value, so the first member gets no comma.
  wrote(out, false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // No comma goes before a closing brace, even right after a member; the closed object itself then
  // counts as a value.
  char* out = room(1, false);
  *out++ = '}';
  wrote(out, true);
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  char* out = room(1, true);
  *out++ = '[';
  wrote(out, false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  char* out = room(1, false);
  *out++ = ']';
  wrote(out, true);
  return *this;
}

JsonWriter& JsonWriter::anyKey(std::string_view name) {
  // The colon goes out with the key, and the key does not count as a value, so no comma comes
  // between it and its value.
  quoted(name, false, ':');
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  quoted(text, true, '\0');
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  char* out = room(INTEGER_TEXT_MAX, true);
  wrote(std::to_chars(out, out + INTEGER_TEXT_MAX, value).ptr, true);
  return *this;
}

// Separate from integer, where a value above 9223372036854775807 would come out negative.
void JsonWriter::unsignedInteger(std::uint64_t value) {
  char* out = room(INTEGER_TEXT_MAX, true);
  wrote(std::to_chars(out, out + INTEGER_TEXT_MAX, value).ptr, true);
}

// JSON has no NaN or infinity: a strict reader would refuse the whole document.
JsonWriter& JsonWriter::number(double value) {
  if (!std::isfinite(value)) return null();
  wrote(putDouble(room(FLOATING_TEXT_MAX, true), value), true);
  return *this;
}

JsonWriter& JsonWriter::number(float value) {
  if (!std::isfinite(value)) return null();
  wrote(putFloat(room(FLOATING_TEXT_MAX, true), value), true);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  const std::string_view text = value ? "true" : "false";
  wrote(std::copy(text.begin(), text.end(), room(text.size(), true)), true);
  return *this;
}

JsonWriter& JsonWriter::null() {
  const std::string_view text = "null";
  wrote(std::copy(text.begin(), text.end(), room(text.size(), true)), true);
  return *this;
}

JsonWriter& JsonWriter::value(const Json& tree) {
  switch (tree.type()) {
    case Json::value_t::object:
      beginObject();
      members(tree);
      return endObject();
    case Json::value_t::array:
      beginArray();
      for (const auto& element : tree) value(element);
      return endArray();
    case Json::value_t::string: return string(tree.get_ref<const std::string&>());
    case Json::value_t::boolean: return boolean(tree.get<bool>());
    case Json::value_t::number_integer: return integer(tree.get<std::int64_t>());
    case Json::value_t::number_unsigned: unsignedInteger(tree.get<std::uint64_t>()); return *this;
    case Json::value_t::number_float: return number(tree.get<double>());
    // JSON has no form for binary data, and a discarded value has no content, so both become null.
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: return null();
  }
  return *this;
}

// Writes no braces, so a caller can mix a tree's members with keys of its own; an empty object
// adds nothing and leaves the comma state alone.
JsonWriter& JsonWriter::members(const Json& object) {
  for (const auto& [name, member] : object.items()) {
    anyKey(name);
    value(member);
  }
  return *this;
}

}  // namespace planemux
