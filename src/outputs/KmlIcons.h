#pragma once

#include <array>
#include <string_view>

namespace planemux {

// The icon images of the KML map, as the "/img" context serves them; the last is the default.
inline constexpr std::array<std::string_view, 9> KML_ICON_NAMES{
    "s-36.png", "m2-36.png", "b2-36.png", "a4-36.png", "t2-36.png", "h-36.png", "p-36.png", "f-36.png", "d-36.png"};
inline constexpr std::string_view KML_DEFAULT_ICON = "d-36.png";

// The icon of an aircraft from its ICAO type designator ("" without a reference record): the
// first prefix, in table order, of the table for codes of its length (4, 3 or 2) that begins it;
// the default icon for any other length or when none does. Case-sensitive.
std::string_view icon_name(std::string_view typeCode);

}  // namespace planemux
