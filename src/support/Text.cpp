/*
 * Text helpers that work on bytes and do not depend on the locale. replaceMalformedUtf8 asks
 * shapeOf what may follow each lead byte and copies or replaces one sequence at a time.
 */
#include "support/Text.h"

#include <algorithm>
#include <cstdint>

namespace planemux {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The range the second byte of a sequence must fall in, by its lead byte (Unicode table 3-7);
// the later bytes are 0x80..0xBF. Zero length for a byte that starts no sequence.
struct SequenceShape {
  std::size_t length;
  std::uint8_t secondLow;
  std::uint8_t secondHigh;
};

SequenceShape shapeOf(std::uint8_t lead) {
  // 0xC0 and 0xC1 are left out, as they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  // The narrowed second-byte ranges keep out overlong forms after 0xE0 and 0xF0, surrogates after
  // 0xED and values above U+10FFFF after 0xF4. The tests for 0xE0 and 0xED must come before the
  // wider 0xE1 to 0xEF range.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::string_view> splitAtCommas(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  // "a,,b,," gives "a", "" and "b"; a line of commas alone gives no fields at all, so callers
  // cannot count on a first one.
  if (fields.size() > 1) {
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
  }
  return fields;
}

std::string replaceMalformedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    SequenceShape shape = shapeOf(lead);
    if (shape.length == 0) {
      out.append(REPLACEMENT_CHARACTER);
      ++i;
      continue;
    }
    std::size_t valid = 1;  // bytes of a well-formed prefix so far
    while (valid < shape.length && i + valid < text.size()) {
      auto next = static_cast<std::uint8_t>(text[i + valid]);
      std::uint8_t low = valid == 1 ? shape.secondLow : 0x80;
      std::uint8_t high = valid == 1 ? shape.secondHigh : 0xBF;
      if (next < low || next > high) break;
      ++valid;
    }
    if (valid == shape.length) {
      out.append(text.substr(i, valid));
      i += valid;
    } else {
      out.append(REPLACEMENT_CHARACTER);
      // Skips only the valid prefix, so the byte that broke the sequence is read again as a lead:
      // E2 82 41 becomes one U+FFFD and then "A".
      i += valid;
    }
  }
  return out;
}

}  // namespace planemux
