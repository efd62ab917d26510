/*
 * Grows a tree from parser events with a stack of the open containers. Each value goes through
 * place, which makes it the root, appends it to the innermost array, or stores it in the member
 * that the last key event prepared. The pointers on the stack stay valid because a parent gains no
 * element while a child is open.
 */
#include "support/JsonBuilder.h"

#include <utility>

namespace planemux {

bool JsonBuilder::null() { return scalar(nullptr); }

bool JsonBuilder::boolean(bool value) { return scalar(value); }

bool JsonBuilder::number_integer(std::int64_t value) { return scalar(value); }

bool JsonBuilder::number_unsigned(std::uint64_t value) { return scalar(value); }

bool JsonBuilder::number_float(double value, const std::string& /*text*/) { return scalar(value); }

bool JsonBuilder::string(std::string& value) { return scalar(std::move(value)); }

bool JsonBuilder::binary(Json::binary_t& value) { return scalar(Json::binary(std::move(value))); }

bool JsonBuilder::start_object(std::size_t /*elements*/) {
  open_.push_back({place(Json::object()), nullptr});
  return true;
}

bool JsonBuilder::key(std::string& name) {
  Open& open = open_.back();
  // Keys of a nested object overwrite this pointer; the outer object sets it again with its own
  // next key.
  member_ = &member(open.container->get_ref<Json::object_t&>(), open, name);
  return true;
}

bool JsonBuilder::end_object() {
  open_.pop_back();
  return true;
}

bool JsonBuilder::start_array(std::size_t /*elements*/) {
  open_.push_back({place(Json::array()), nullptr});
  return true;
}

bool JsonBuilder::end_array() {
  open_.pop_back();
  return true;
}

bool JsonBuilder::scalar(Json value) {
  place(std::move(value));
  return true;
}

// Answers where the value now lives, which the start events keep as the new container.
Json* JsonBuilder::place(Json value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Json& container = *open_.back().container;
  if (container.is_array()) {
    auto& array = container.get_ref<Json::array_t&>();
    array.push_back(std::move(value));
    return &array.back();
  }
  *member_ = std::move(value);
  return member_;
}

Json& JsonBuilder::member(Json::object_t& object, Open& open, std::string& name) {
  if (open.index) {
    // The index holds positions, not pointers, because the object's storage moves as it grows. The
    // current size is where a new member will land.
    auto [entry, added] = open.index->try_emplace(name, object.size());
    if (!added) return object.Container::operator[](entry->second).second;
  } else {
    for (auto& [existing, value] : object) {
      if (existing == name) return value;
    }
  }
  // The library's own insert would look the key up once more, member by member.
  object.Container::emplace_back(std::move(name), nullptr);
  // The 16th member brings the index, filled with all 16, so a scan never compares more than 15
  // keys.
  if (!open.index && object.size() == INDEXED_MEMBERS) {
    open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < object.size(); ++i) open.index->emplace(object.Container::operator[](i).first, i);
  }
  return object.back().second;
}

}  // namespace planemux
