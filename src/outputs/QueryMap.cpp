#include "outputs/QueryMap.h"

#include <vector>

namespace planemux {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hexadecimal digits stays as it is.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits at every separator; empty pieces at the end are dropped, as the JVM's split does.
std::vector<std::string> splitDroppingTrailingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A text without any separator is kept whole, even when empty.
  if (pieces.size() > 1) {
    while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  }
  return pieces;
}

}  // namespace

std::optional<std::map<std::string, std::string>> queryToMap(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  const std::string query = percentDecode(target.substr(question + 1));
  std::map<std::string, std::string> parameters;
  for (const std::string& piece : splitDroppingTrailingEmpty(query, '&')) {
    const std::vector<std::string> parts = splitDroppingTrailingEmpty(piece, '=');
    if (parts.empty()) throw MalformedQueryError("Query parameter without a name: \"" + piece + "\"");
    parameters[parts[0]] = parts.size() > 1 ? parts[1] : "";
  }
  return parameters;
}

}  // namespace planemux
