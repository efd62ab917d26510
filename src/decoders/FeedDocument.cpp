#include "decoders/FeedDocument.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "decoders/FeedJson.h"
#include "support/JsonBuilder.h"

namespace planemux::feedjson {
namespace {

template <typename T>
bool contains(std::initializer_list<T> set, const T& item) {
  return std::find(set.begin(), set.end(), item) != set.end();
}

// An empty set keeps everything.
template <typename T>
bool keeps(std::initializer_list<T> kept, const T& item) {
  return kept.size() == 0 || contains(kept, item);
}

// The parser's events, each sent where the shape wants its value: into the root, into the element
// of the list being read, or nowhere. Every array and object open has its level, saying where its
// contents go. Without a handler it reads the root and passes over the elements; with one, the
// other way round, for the list's occurrence `list` (counted from 1).
class DocumentReader {
 public:
  DocumentReader(const DocumentShape& shape, const std::atomic<bool>* cancel, const ElementHandler* each = nullptr,
                 std::size_t list = 0)
      : shape_(shape), cancel_(cancel), each_(each), list_(list) {}

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(std::int64_t value) { return scalar(value); }
  bool number_unsigned(std::uint64_t value) { return scalar(value); }
  bool number_float(double value, const std::string& /*text*/) { return scalar(value); }
  bool string(std::string& value) { return scalar(std::move(value)); }
  bool binary(Json::binary_t& value) { return scalar(Json::binary(std::move(value))); }
  bool start_object(std::size_t /*elements*/) { return open(false); }
  bool key(std::string& name);
  bool end_object() { return close(); }
  bool start_array(std::size_t /*elements*/) { return open(true); }
  bool end_array() { return close(); }
  template <typename Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

  bool rootIsObject() const { return rootIsObject_; }
  DocumentRoot takeRoot() { return {root_.take(), lists_}; }
  std::size_t elements() const { return elements_; }

 private:
  enum class Route {
    SKIP,         // not read
    ROOT,         // the root object itself
    ROOT_MEMBER,  // a member of the root that is read, or inside one
    LIST,         // the array of elements
    ELEMENT_TOP,  // an element of the list
    ELEMENT,      // inside an element
    DROPPED,      // an element's member or column that is not read
  };
  enum class Kind { SCALAR, ARRAY, OBJECT };
  struct Level {
    Route route;
    bool array;
    bool elementTop = false;
    std::size_t column = 0;           // an element's array: the index of its next value
    Route memberRoute = Route::SKIP;  // an object: where the value of the key just read goes
  };

  Route routeOfValue(Kind kind);
  Route routeOfMember(const std::string& name);
  bool scalar(Json value);
  bool open(bool array);
  bool close();
  bool elementDone(const Json& element);

  const DocumentShape& shape_;
  const std::atomic<bool>* cancel_;
  const ElementHandler* each_;
  const std::size_t list_;
  std::vector<Level> levels_;
  bool rootIsObject_ = false;
  std::size_t lists_ = 0;
  std::size_t elements_ = 0;
  JsonBuilder root_;
  JsonBuilder element_;
};

DocumentReader::Route DocumentReader::routeOfValue(Kind kind) {
  if (levels_.empty()) return kind == Kind::OBJECT ? Route::ROOT : Route::SKIP;
  Level& parent = levels_.back();
  switch (parent.route) {
    case Route::ROOT:
      // Of the list's key, only an array is a list; any other value is read as it is.
      if (parent.memberRoute == Route::LIST && kind != Kind::ARRAY) return each_ ? Route::SKIP : Route::ROOT_MEMBER;
      return parent.memberRoute;
    case Route::LIST: return each_ ? Route::ELEMENT_TOP : Route::SKIP;
    case Route::ELEMENT:
      if (!parent.elementTop) return Route::ELEMENT;
      if (!parent.array) return parent.memberRoute;
      return keeps(shape_.elementColumns, parent.column++) ? Route::ELEMENT : Route::DROPPED;
    case Route::ROOT_MEMBER: return Route::ROOT_MEMBER;
    default: return Route::SKIP;
  }
}

DocumentReader::Route DocumentReader::routeOfMember(const std::string& name) {
  if (name == shape_.list) {
    ++lists_;
    return !each_ || lists_ == list_ ? Route::LIST : Route::SKIP;
  }
  return !each_ && contains(shape_.rootMembers, std::string_view(name)) ? Route::ROOT_MEMBER : Route::SKIP;
}

bool DocumentReader::scalar(Json value) {
  switch (routeOfValue(Kind::SCALAR)) {
    case Route::ROOT_MEMBER: return root_.scalar(std::move(value));
    case Route::ELEMENT_TOP: return elementDone(value);
    case Route::ELEMENT: return element_.scalar(std::move(value));
    case Route::DROPPED: return element_.null();
    default: return true;
  }
}

bool DocumentReader::open(bool array) {
  Level level{routeOfValue(array ? Kind::ARRAY : Kind::OBJECT), array};
  switch (level.route) {
    case Route::ROOT:
      rootIsObject_ = true;
      if (!each_) root_.start_object(0);
      break;
    case Route::ROOT_MEMBER: array ? root_.start_array(0) : root_.start_object(0); break;
    case Route::LIST:
      if (!each_) {
        root_.start_array(0);
        root_.end_array();
      }
      break;
    case Route::ELEMENT_TOP:
      element_ = JsonBuilder();
      level.route = Route::ELEMENT;
      level.elementTop = true;
      [[fallthrough]];
    case Route::ELEMENT: array ? element_.start_array(0) : element_.start_object(0); break;
    case Route::DROPPED:
      element_.null();
      level.route = Route::SKIP;
      break;
    default: break;
  }
  levels_.push_back(level);
  return true;
}

bool DocumentReader::key(std::string& name) {
  Level& level = levels_.back();
  switch (level.route) {
    case Route::ROOT:
      level.memberRoute = routeOfMember(name);
      if (!each_ && level.memberRoute != Route::SKIP) root_.key(name);
      return true;
    case Route::ROOT_MEMBER: return root_.key(name);
    case Route::ELEMENT:
      if (level.elementTop) {
        level.memberRoute = keeps(shape_.elementMembers, std::string_view(name)) ? Route::ELEMENT : Route::SKIP;
        if (level.memberRoute == Route::SKIP) return true;
      }
      return element_.key(name);
    default: return true;
  }
}

// Every close looks at `cancel`: a false answer ends the parse.
bool DocumentReader::close() {
  const Level level = levels_.back();
  levels_.pop_back();
  switch (level.route) {
    case Route::ROOT:
    case Route::ROOT_MEMBER:
      if (!each_) level.array ? root_.end_array() : root_.end_object();
      break;
    case Route::ELEMENT:
      level.array ? element_.end_array() : element_.end_object();
      if (level.elementTop) return elementDone(element_.take());
      break;
    default: break;
  }
  return !cancelled(cancel_);
}

bool DocumentReader::elementDone(const Json& element) {
  (*each_)(element, elements_++);
  return !cancelled(cancel_);
}

const char* textOf(const std::uint8_t* data) { return reinterpret_cast<const char*>(data); }
const char* endOf(const std::uint8_t* data, std::int32_t length) { return textOf(data) + (length > 0 ? length : 0); }

}  // namespace

std::optional<DocumentRoot> readRoot(const std::uint8_t* data, std::int32_t length, const DocumentShape& shape,
                                     const std::atomic<bool>* cancel) {
  DocumentReader reader(shape, cancel);
  try {
    if (!Json::sax_parse(textOf(data), endOf(data, length), &reader)) return std::nullopt;
  } catch (const Json::exception& error) {
    // Syntax errors, and numbers beyond the double range (an out_of_range, not a parse_error).
    throw FeedValueError(error.what());
  }
  if (!reader.rootIsObject()) throw FeedValueError("A JSONObject text must begin with '{'");
  return reader.takeRoot();
}

std::optional<std::size_t> forEachElement(const std::uint8_t* data, std::int32_t length, const DocumentShape& shape,
                                          const DocumentRoot& root, const std::atomic<bool>* cancel,
                                          const ElementHandler& each) {
  DocumentReader reader(shape, cancel, &each, root.lists);
  if (!Json::sax_parse(textOf(data), endOf(data, length), &reader)) return std::nullopt;
  return reader.elements();
}

}  // namespace planemux::feedjson
