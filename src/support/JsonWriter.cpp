#include "support/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace planemux {
namespace {

// Plain bytes are copied in runs; quote, backslash and control characters are escaped; bytes
// from 0x80 (UTF-8) pass as they are.
void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

template <typename T>
void appendDecimal(std::string& out, T value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

void JsonWriter::separate() {
  if (afterValue_) text_.push_back(',');
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  text_.push_back('{');
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  text_.push_back('}');
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  text_.push_back('[');
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  text_.push_back(']');
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendQuoted(text_, name);
  text_.push_back(':');
  afterValue_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  appendQuoted(text_, text);
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  separate();
  appendDecimal(text_, value);
  afterValue_ = true;
  return *this;
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
  separate();
  appendDecimal(text_, value);
  afterValue_ = true;
}

// JSON has no NaN or infinity: a strict reader would refuse the whole document.
JsonWriter& JsonWriter::number(double value) {
  if (!std::isfinite(value)) return null();
  separate();
  appendDouble(text_, value);
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(float value) {
  if (!std::isfinite(value)) return null();
  separate();
  appendFloat(text_, value);
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  text_ += value ? "true" : "false";
  afterValue_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  text_ += "null";
  afterValue_ = true;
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
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: return null();
  }
  return *this;
}

JsonWriter& JsonWriter::members(const Json& object) {
  for (const auto& [name, member] : object.items()) {
    key(name);
    value(member);
  }
  return *this;
}

}  // namespace planemux
