#pragma once

#include <string>

namespace planemux::testing {

// The items every feed-information list ends with, and the whole list when the file gives none.
inline const std::string FEED_INFO_FIXED =
    R"json({"text":"Source"},{"text":"planemux 3.17 (2025-12-21)","url":"https://planemux.org/"})json";
inline const std::string FEED_INFO_ONLY_FIXED = R"([{"text":"Feed Information"},)" + FEED_INFO_FIXED + "]";

// The list of the file's items (JSON objects joined by commas).
inline std::string feedInfoListOf(const std::string& items) { return "[" + items + "," + FEED_INFO_FIXED + "]"; }

}  // namespace planemux::testing
