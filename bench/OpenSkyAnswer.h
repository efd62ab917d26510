#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace planemux::bench {

// An OpenSky answer of `rows` airborne state vectors, about 130 bytes each, for the addresses
// from `firstAddress` on; one in eleven positioned by multilateration.
inline std::string openSkyAnswer(std::int64_t rows, std::uint32_t firstAddress) {
  std::string text = R"({"time":1700000000,"states":[)";
  for (std::int64_t k = 0; k < rows; ++k) {
    if (k > 0) text += ',';
    text += fmt::format(
        R"(["{:06x}","CS{:04d}  ","Netherlands",1700000000,1700000001,{:.4f},{:.4f},{:.2f},false,{:.2f},{:.2f},)"
        R"({:.2f},null,{:.2f},"{:04d}",false,{}])",
        firstAddress + k, k % 10000, 4.0 + (k % 97) * 0.01, 50.0 + (k % 89) * 0.01, 3000.0 + k % 9000, 120.0 + k % 130,
        (k * 7) % 360 + 0.5, (k % 21) - 10.0, 3100.0 + k % 9000, k % 7777, k % 11 == 0 ? 2 : 0);
  }
  return text + "]}";
}

}  // namespace planemux::bench
