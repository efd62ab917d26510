#pragma once

#include <string_view>
#include <vector>

// The table of embedded files, generated at build time (cmake/EmbedResources.cmake).
namespace planemux::resources {

struct Entry {
  std::string_view name;
  std::string_view data;
};

const std::vector<Entry>& table();

}  // namespace planemux::resources
