#include "support/Json.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "support/JsonWriter.h"

namespace planemux {
namespace {

// Turns the scientific shortest digits of to_chars ("3.5e+04") into the JVM's layout:
// plain decimal for 1e-3 <= |v| < 1e7, otherwise d.dddE±n, always with a fraction digit.
void appendJavaLayout(std::string& out, std::string_view scientific) {
  const char* p = scientific.data();
  const char* end = p + scientific.size();
  if (p != end && *p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[32];
  std::size_t count = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  if (p != end) {
    ++p;
    if (p != end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  const std::string_view all(digits, count);
  if (exponent >= -3 && exponent < 7) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += all;
    } else {
      auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (count <= intDigits) {
        out += all;
        out.append(intDigits - count, '0');
        out += ".0";
      } else {
        out += all.substr(0, intDigits);
        out.push_back('.');
        out += all.substr(intDigits);
      }
    }
  } else {
    out.push_back(digits[0]);
    out.push_back('.');
    out += count > 1 ? all.substr(1) : std::string_view("0");
    out.push_back('E');
    char buffer[8];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, exponent).ptr);
  }
}

template <typename T>
void appendFloating(std::string& out, T value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
  } else if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
  } else {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    appendJavaLayout(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  }
}

}  // namespace

void appendDouble(std::string& out, double value) { appendFloating(out, value); }

void appendFloat(std::string& out, float value) { appendFloating(out, value); }

std::string formatDouble(double value) {
  std::string text;
  appendDouble(text, value);
  return text;
}

std::string formatFloat(float value) {
  std::string text;
  appendFloat(text, value);
  return text;
}

std::string writeJson(const Json& document) { return JsonWriter().value(document).take(); }

}  // namespace planemux
