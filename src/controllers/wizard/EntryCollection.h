#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ComponentKind.h"

namespace planemux::wizard {

// The entry texts of one side, per kind, in the order added. Kinds are listed by their group,
// and the kinds of one group by their first entry.
class EntryCollection {
 public:
  // The kind is one the wizard offers.
  void add(const ComponentKind& kind, std::string text);

  // "NONE", or one item per kind joined by ",": the type word, with " (n)" from two entries on.
  std::string summary() const;
  // Every entry text, kind by kind, joined by ",".
  std::string joined() const;

 private:
  struct Kind {
    int group;
    std::size_t firstAdded;
    std::vector<std::string> texts;
  };
  std::vector<const std::pair<const std::string, Kind>*> inOrder() const;

  std::map<std::string, Kind, std::less<>> kinds_;
};

}  // namespace planemux::wizard
