#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace planemux {

// Documents are built as ordered trees (keys keep their insertion order) and written by
// writeJson, or written straight as text by JsonWriter (support/JsonWriter.h) in the same forms;
// never by dump(): the peers expect the number forms of the JVM (35000.0, 1.0E7).
using Json = nlohmann::ordered_json;

// The text of a document: no spaces, integers as integers, doubles in their shortest
// round-trip form with a fraction or in exponent form (see formatDouble); NaN and infinities,
// which JSON cannot hold, as null.
std::string writeJson(const Json& document);

// Shortest text that reads back as the same double: 35000.0, 0.82, 1.0E7, 5.0E-4, -0.0, NaN, Infinity.
std::string formatDouble(double value);
std::string formatFloat(float value);
// The same forms written at `out`, which has room for FLOATING_TEXT_MAX characters; answer the end.
inline constexpr std::size_t FLOATING_TEXT_MAX = 32;
char* putDouble(char* out, double value);
char* putFloat(char* out, float value);

}  // namespace planemux
