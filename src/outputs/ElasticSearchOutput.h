#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outputs/PeriodicOutput.h"

namespace planemux {

class Airplane;

// The Elasticsearch output ("elasticsearch"): every interval (30 s by default) posts one bulk
// request that upserts the search document of each recent aircraft of the selection "mode" into
// the monthly index "<index>-<year>.<month>" (local date), to the configured hosts in turn.
class ElasticSearchOutput final : public PeriodicOutput {
 public:
  static constexpr Setting PROTOCOL{"protocol", "http"};
  static constexpr Setting INDEX{"index", "default"};
  // Basic authorization when both are set.
  static constexpr Setting USER{"user"};
  static constexpr Setting PASSWORD{"password"};
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, PROTOCOL, INDEX, USER, PASSWORD, INTERVAL, MODE};

  explicit ElasticSearchOutput(IAirplaneController& controller, HttpClient& http = systemHttpClient(),
                               Timing timing = {});
  ~ElasticSearchOutput() override;

  // False, with "host value is not set", when the entry names no host.
  bool configure() override;
  bool beginWork() override;

  const std::vector<std::string>& hosts() const { return hosts_; }
  // "<index>-<year>.<month>" of the local date at `nowMs`.
  std::string indexName(std::int64_t nowMs) const;
  // The two bulk lines (action, then document) of one aircraft, each ended by a line feed.
  std::string bulkLines(const Airplane& airplane, const std::string& index) const;

 private:
  void runPass(std::int64_t now) override;

  std::vector<std::string> hosts_;
  std::string protocol_{PROTOCOL.fallback};
  std::string index_{INDEX.fallback};
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::size_t hostIndex_ = 0;  // worker only
  std::int8_t mode_ = 0;       // worker only
};

}  // namespace planemux
