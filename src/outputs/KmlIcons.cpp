#include "outputs/KmlIcons.h"

namespace planemux {
namespace {

struct Entry {
  std::string_view prefix;
  std::string_view icon;
};

constexpr std::string_view S = "s-36.png";    // light single and twin pistons
constexpr std::string_view M2 = "m2-36.png";  // narrow-body twin jets
constexpr std::string_view B2 = "b2-36.png";  // wide-body twin jets
constexpr std::string_view A4 = "a4-36.png";  // four-engine jets
constexpr std::string_view T2 = "t2-36.png";  // business and regional jets
constexpr std::string_view H = "h-36.png";    // helicopters
constexpr std::string_view P = "p-36.png";    // turboprops
constexpr std::string_view F = "f-36.png";    // military jets

// Walked in order, the first prefix that begins the code wins, so a longer prefix stands before a
// shorter one that would take its codes (A318 before A31, E11 before E1). An entry that names the
// whole code is found before the walk: B37M, B38M and B39M would otherwise go to B3 far above.
// clang-format off
constexpr Entry FOUR_CHARACTER_CODES[] = {
    // s-36.png
    {"BE", S}, {"SR", S}, {"PA", S}, {"TBM", S}, {"EVOT", S}, {"C414", S}, {"P28", S}, {"P46", S}, {"C15", S},
    {"C17", S}, {"C18", S}, {"C20", S}, {"B3", S}, {"LNC", S}, {"RV", S}, {"P32", S}, {"M20", S}, {"AEST", S},
    {"B1", S}, {"C77", S}, {"E11", S}, {"SIRA", S}, {"COZY", S}, {"GLSP", S}, {"LA2", S}, {"FDCT", S}, {"DA42", S},
    {"MS76", S}, {"GLST", S}, {"C21", S}, {"P21", S}, {"C31", S}, {"DEFI", S}, {"GLAS", S}, {"PC12", S}, {"C421", S},
    {"G115", S}, {"EA50", S}, {"TB20", S}, {"S22T", S}, {"AC11", S}, {"C40", S}, {"BN2", S}, {"TUCA", S}, {"F40", S},
    // m2-36.png
    {"A318", M2}, {"A319", M2}, {"A32", M2}, {"B73", M2}, {"B75", M2}, {"E17", M2}, {"E19", M2}, {"SU95", M2},
    {"RJ", M2}, {"BCS", M2}, {"A158", M2}, {"T2", M2}, {"B46", M2}, {"A148", M2}, {"J328", M2}, {"E75", M2},
    {"A19N", M2}, {"A20N", M2}, {"A21N", M2}, {"B37M", M2}, {"B38M", M2}, {"B39M", M2},
    // b2-36.png
    {"A30", B2}, {"A31", B2}, {"A33", B2}, {"A35", B2}, {"B76", B2}, {"B77", B2}, {"B78", B2}, {"DC10", B2},
    {"MD11", B2}, {"A3ST", B2},
    // a4-36.png
    {"A34", A4}, {"A38", A4}, {"B70", A4}, {"B74", A4}, {"IL7", A4}, {"IL96", A4}, {"BLCF", A4}, {"R135", A4},
    {"K35R", A4}, {"A124", A4}, {"E3TF", A4}, {"E3CF", A4}, {"A400", A4}, {"C135", A4},
    // t2-36.png
    {"C25", T2}, {"F900", T2}, {"FA", T2}, {"F2TH", T2}, {"GL5", T2}, {"GLE", T2}, {"GLF", T2}, {"G280", T2},
    {"CL", T2}, {"E50", T2}, {"E55", T2}, {"LJ", T2}, {"F100", T2}, {"C5", T2}, {"C6", T2}, {"E1", T2}, {"CR", T2},
    {"G150", T2}, {"C7", T2}, {"E35", T2}, {"SBR", T2}, {"HDJT", T2}, {"WW24", T2}, {"ASTR", T2}, {"GA", T2},
    {"E45", T2}, {"MD8", T2}, {"MD9", T2}, {"B71", T2}, {"H25", T2}, {"E54", T2}, {"PRM", T2}, {"B72", T2},
    // h-36.png
    {"A1", H}, {"B4", H}, {"EC", H}, {"AS", H}, {"NH", H}, {"H500", H}, {"EXPL", H},
    // p-36.png
    {"DH", P}, {"AT", P}, {"AN1", P}, {"AN2", P}, {"AN3", P}, {"SB20", P}, {"SF34", P}, {"C130", P}, {"C295", P},
    {"JS", P}, {"D2", P}, {"SH36", P}, {"C30J", P}, {"D3", P},
    // f-36.png
    {"EUFI", F}, {"HAWK", F}, {"SB39", F}, {"AJET", F},
};

constexpr Entry THREE_CHARACTER_CODES[] = {
    // a4-36.png
    {"C17", A4},
    // s-36.png
    {"RV", S}, {"SC", S}, {"XL", S}, {"MU2", S},
    // t2-36.png
    {"F70", T2},
    // h-36.png
    {"S76", H}, {"S92", H}, {"R66", H}, {"R44", H}, {"B06", H}, {"H47", H}, {"H64", H}, {"UH1", H}, {"H60", H},
    // p-36.png
    {"ATP", P}, {"SW", P}, {"V22", P},
    // f-36.png
    {"TOR", F}, {"F15", F}, {"F16", F}, {"F18", F}, {"F22", F}, {"A10", F},
};

constexpr Entry TWO_CHARACTER_CODES[] = {
    // b2-36.png
    {"P8", B2},
    // a4-36.png
    {"E6", A4}, {"E8", A4}, {"C5", A4},
};
// clang-format on

template <std::size_t N>
std::string_view firstMatch(const Entry (&table)[N], std::string_view typeCode) {
  for (const Entry& entry : table) {
    if (typeCode == entry.prefix) return entry.icon;
  }
  for (const Entry& entry : table) {
    if (typeCode.starts_with(entry.prefix)) return entry.icon;
  }
  return KML_DEFAULT_ICON;
}

}  // namespace

std::string_view icon_name(std::string_view typeCode) {
  switch (typeCode.size()) {
    case 4: return firstMatch(FOUR_CHARACTER_CODES, typeCode);
    case 3: return firstMatch(THREE_CHARACTER_CODES, typeCode);
    case 2: return firstMatch(TWO_CHARACTER_CODES, typeCode);
    default: return KML_DEFAULT_ICON;
  }
}

}  // namespace planemux
