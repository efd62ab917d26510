#pragma once

#include <string_view>
#include <vector>

#include "interfaces/ComponentKind.h"

namespace planemux {

// The type word of the feed-information input, which start-up adds when no entry names it.
inline constexpr std::string_view FEED_INFO_TYPE = "feed_info";

// Every kind this program builds: the inputs, then the outputs, each side in the order its type
// words are tested. A configuration entry of any other type is skipped. A new kind is one
// descriptor here.
const std::vector<ComponentKind>& componentKinds();
// The kind of that side with exactly this type word, or null.
const ComponentKind* findComponentKind(Side side, std::string_view type);

}  // namespace planemux
