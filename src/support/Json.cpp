/*
 * Writes a JSON tree as compact text with the JVM's number forms. writeJson starts the recursive
 * write, which appends to one shared string and sends strings to writeString and floating-point
 * numbers to formatDouble. Both number formatters go through formatFloating, which gets the
 * shortest digits from to_chars and has javaLayout rearrange them.
 */
#include "support/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace planemux {
namespace {

// Turns the scientific shortest digits of to_chars ("3.5e+04") into the JVM's layout:
// plain decimal for 1e-3 <= |v| < 1e7, otherwise d.dddE±n, always with a fraction digit.
std::string javaLayout(std::string_view scientific) {
  std::string_view mantissa = scientific;
  int exponent = 0;
  if (auto e = scientific.find('e'); e != std::string_view::npos) {
    mantissa = scientific.substr(0, e);
    std::string_view exp = scientific.substr(e + 1);
    // from_chars does not accept a leading "+", which to_chars writes for exponents of zero and
    // up.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  }
  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  // With the point removed, digits[0] has the weight 10^exponent, and the branches below only
  // decide where the new point goes.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  if (exponent >= -3 && exponent < 7) {
    if (exponent < 0) {
      out += "0.";
      // 0.0012 arrives as "1.2e-03": two zeros and then the digits "12" give "0.0012".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      // 35000 arrives as "3.5e+04", so five places are needed: "35", three zeros and ".0". 1234.5
      // needs four places and has five digits, so it is split into "1234" and "5".
      auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, intDigits);
        out.push_back('.');
        out += digits.substr(intDigits);
      }
    }
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    // A lone digit still needs a fraction: 1e7 becomes "1.0E7".
    out += digits.size() > 1 ? digits.substr(1) : std::string("0");
    out.push_back('E');
    out += std::to_string(exponent);
  }
  return out;
}

// Kept generic because the shortest digits depend on the type: 0.82f gives "0.82" as a float, but
// widened to double it would show a tail, 0.81999999 and so on.
template <typename T>
std::string formatFloating(T value) {
  // NaN and the infinities have no digits to lay out, so they must leave before javaLayout.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return javaLayout(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void writeString(std::string& out, const std::string& text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Reading the bytes as unsigned matters: as negative chars, UTF-8 bytes would fall under the
  // test for c < 0x20 and be escaped. As it is, they are copied unchanged and unchecked.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Calls itself for members and elements, so the stack depth grows with the nesting of the
// document.
void write(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        writeString(out, key);
        out.push_back(':');
        write(out, member);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write(out, element);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    // Signed and unsigned integers are read through their own types, as values above the signed
    // 64-bit maximum would not survive the signed one.
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
      // JSON has no NaN or infinity: a strict reader would refuse the whole document.
      double number = value.get<double>();
      out += std::isfinite(number) ? formatDouble(number) : "null";
      break;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; break;
  }
}

}  // namespace

std::string formatDouble(double value) { return formatFloating(value); }

std::string formatFloat(float value) { return formatFloating(value); }

Json floatJson(float value) {
  // NaN and infinities stay in the tree as they are and become null only when write reaches them.
  if (!std::isfinite(value)) return Json(static_cast<double>(value));
  // The double nearest to the float's shortest text writes back as that text.
  return Json(std::strtod(formatFloat(value).c_str(), nullptr));
}

std::string writeJson(const Json& document) {
  std::string out;
  write(out, document);
  return out;
}

}  // namespace planemux
