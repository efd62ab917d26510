#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace planemux {

// A query piece made only of "=" characters: it has no name.
class MalformedQueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parameters of a request query as the watch endpoints read them: percent escapes decoded
// first ("+" stays "+"), then split at every "&" (empty pieces at the end dropped, in the middle
// kept), each piece at every "=" into a name and a value ("" without "="; further parts
// dropped); a later name replaces an earlier one. `target` is the raw request target; none when
// it has no "?". Throws MalformedQueryError for a nameless piece.
std::optional<std::map<std::string, std::string>> queryToMap(std::string_view target);

}  // namespace planemux
