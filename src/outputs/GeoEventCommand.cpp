/*
 * Splits a command template into a program and its arguments, fills in placeholders and filters
 * outside text, with no shared state. A template split before it is expanded keeps its number of
 * arguments, whatever blanks the values hold.
 */
#include "outputs/GeoEventCommand.h"

namespace planemux::geocommand {

std::vector<std::string> splitTemplate(std::string_view commandTemplate) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (true) {
    std::size_t space = commandTemplate.find(' ', start);
    words.push_back(commandTemplate.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  while (!words.empty() && words.back().empty()) words.pop_back();
  if (words.size() < 3) return {std::string(commandTemplate)};
  // Empty words between blanks restore the spacing: "sh -c echo  {x}" gives "sh", "-c" and "echo
  // {x}", both blanks kept.
  std::string rest(words[2]);
  for (std::size_t i = 3; i < words.size(); ++i) {
    rest += ' ';
    rest += words[i];
  }
  return {std::string(words[0]), std::string(words[1]), rest};
}

std::string expand(std::string_view text, const Values& values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [placeholder, value] : values) {
        if (text.substr(i).starts_with(placeholder)) {
          out += value;
          i += placeholder.size();
          replaced = true;
          break;
        }
      }
    }
    // A brace that starts no known placeholder is copied like any other character.
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

std::string keepSafeCharacters(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Other characters are dropped, not replaced: "a;b_c" becomes "abc".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
        c == '.') {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace planemux::geocommand
