#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace planemux::testing {

// Reads one gzip member fed in pieces. feed() answers how many bytes of the piece belong to the
// member; once complete() holds, text() is the inflated content.
class GzipReader {
 public:
  GzipReader();
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  std::size_t feed(std::string_view piece);
  bool complete() const { return complete_; }
  bool failed() const { return failed_; }
  const std::string& text() const { return text_; }

 private:
  struct Stream;
  Stream* stream_;
  std::string text_;
  bool complete_ = false;
  bool failed_ = false;
};

// The content of a whole gzip member, or none when the bytes are not exactly one member.
std::optional<std::string> inflateMember(std::string_view member);

}  // namespace planemux::testing
