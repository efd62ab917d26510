#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/Json.h"

namespace planemux {

// Builds a document from the events of the JSON reader's event parser (Json::sax_parse), in time
// linear in the text: the same tree as Json::parse, duplicate keys keeping the place of the first
// and the value of the last. Json::parse with a callback scans the whole parent of every object
// it closes, and an ordered object finds a key by comparing it with every member; here a large
// object looks its keys up in an index of its own while it is read.
//
// The event methods carry the reader's names; parse_error throws the reader's own exception.
// One builder reads one document; not shared between threads.
class JsonBuilder {
 public:
  bool null();
  bool boolean(bool value);
  bool number_integer(std::int64_t value);
  bool number_unsigned(std::uint64_t value);
  bool number_float(double value, const std::string& text);
  bool string(std::string& value);
  bool binary(Json::binary_t& value);
  bool start_object(std::size_t elements);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t elements);
  bool end_array();
  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

  // A value that is neither array nor object, in its place.
  bool scalar(Json value);

  // The arrays and objects opened and not yet closed.
  std::size_t depth() const { return open_.size(); }
  // The document once its last value has closed.
  Json take() { return std::move(root_); }

 private:
  // Members of an object from which on its keys are found through an index.
  static constexpr std::size_t INDEXED_MEMBERS = 16;

  struct Open {
    Json* container;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  Json* place(Json value);
  Json& member(Json::object_t& object, Open& open, std::string& name);

  Json root_;
  std::vector<Open> open_;
  Json* member_ = nullptr;  // the value of the key just read, in the innermost open object
};

}  // namespace planemux
