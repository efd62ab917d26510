#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace planemux {

// A key that a component reads from its configuration entry, and what it uses when the entry
// has none, as the settings tables of the README show it ("" when it uses nothing).
struct Setting {
  std::string_view key;
  std::string_view fallback = {};
};

// The common keys that components read from their fields ("host", "port", "color"), for the
// lists of the keys each kind reads.
inline constexpr Setting HOST_SETTING{"host"};
inline constexpr Setting PORT_SETTING{"port"};
inline constexpr Setting COLOR_SETTING{"color"};

// The members of one configuration entry beyond the common ones ("type", "name", "host", "port",
// and an input's "for" and "color"), each as the text the entry gives. Filled once by start-up
// before the component starts, and only read afterwards. Components read it only through their
// declared Setting constants, so that the keys a kind reads are the ones its descriptor lists.
class EntrySettings {
 public:
  using Values = std::map<std::string, std::string>;

  EntrySettings() = default;
  EntrySettings(Values values) : values_(std::move(values)) {}  // NOLINT(google-explicit-constructor)
  EntrySettings(std::initializer_list<Values::value_type> values) : values_(values) {}

  // The entry's text, or nothing when the entry has no such member.
  std::optional<std::string> text(const Setting& setting) const;
  // The entry's text, or nothing when it has none or an empty one.
  std::optional<std::string> nonEmpty(const Setting& setting) const;
  // The entry's text (an empty one too), else the setting's fallback.
  std::string textOr(const Setting& setting) const;
  // The entry's text when it is not empty, else the setting's fallback.
  std::string nonEmptyOr(const Setting& setting) const;

  // For start-up, which fills it, and for tests.
  std::string& operator[](const std::string& key) { return values_[key]; }
  void erase(const std::string& key) { values_.erase(key); }
  const Values& values() const { return values_; }
  bool empty() const { return values_.empty(); }

 private:
  Values values_;
};

}  // namespace planemux
