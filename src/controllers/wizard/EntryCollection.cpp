/*
 * Gathers entry texts in a map keyed by type word and lists them in menu order instead of the
 * map's alphabetical order. Both text outputs go through inOrder(), so they agree on the sequence
 * of kinds.
 */
#include "controllers/wizard/EntryCollection.h"

#include <algorithm>
#include <tuple>

namespace planemux::wizard {

void EntryCollection::add(const ComponentKind& kind, std::string text) {
  auto found = kinds_.find(kind.type);
  if (found == kinds_.end()) {
    // The size before insertion serves as the arrival number: 0 for the first kind, 1 for the
    // next. Nothing is removed, so the numbers stay unique.
    found = kinds_.emplace(std::string(kind.type), Kind{kind.wizard->group, kinds_.size(), {}}).first;
  }
  found->second.texts.push_back(std::move(text));
}

// The pointers refer to map nodes and hold while kinds_ lives. Unique arrival numbers leave no
// ties for the unstable sort.
std::vector<const std::pair<const std::string, EntryCollection::Kind>*> EntryCollection::inOrder() const {
  std::vector<const std::pair<const std::string, Kind>*> order;
  for (const auto& entry : kinds_) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    return std::tie(a->second.group, a->second.firstAdded) < std::tie(b->second.group, b->second.firstAdded);
  });
  return order;
}

std::string EntryCollection::summary() const {
  if (kinds_.empty()) return "NONE";
  std::string text;
  for (const auto* entry : inOrder()) {
    if (!text.empty()) text += ",";
    text += entry->first;
    if (entry->second.texts.size() > 1) text += " (" + std::to_string(entry->second.texts.size()) + ")";
  }
  return text;
}

std::string EntryCollection::joined() const {
  std::string text;
  for (const auto* entry : inOrder()) {
    for (const auto& entryText : entry->second.texts) {
      if (!text.empty()) text += ",";
      text += entryText;
    }
  }
  return text;
}

}  // namespace planemux::wizard
