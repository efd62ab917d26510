#pragma once

#include <functional>
#include <string_view>

namespace planemux {

// Standard output of the whole program. Each call writes its text in one piece, so lines
// from different threads never interleave.
class Console {
 public:
  using Sink = std::function<void(std::string_view)>;

  static void line(std::string_view text);  // the text and a line end
  static void text(std::string_view text);  // the text alone ("DONE!", "...WHAT?")

  // Redirects everything written to the sink (tests); an empty sink restores standard output.
  static void setSink(Sink sink);
};

}  // namespace planemux
