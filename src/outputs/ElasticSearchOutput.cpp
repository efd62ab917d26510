/*
 * Turns the recent aircraft into one bulk upsert body per pass and posts it to one of the
 * configured hosts. configure must succeed first, since it fills the host list that runPass
 * indexes; beginWork then sets the selection. runPass joins the line pairs from bulkLines under a
 * single index name and moves on to the next host each time it posts.
 */
#include "outputs/ElasticSearchOutput.h"

#include <fmt/format.h>

#include <ctime>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "interfaces/IAirplaneController.h"
#include "support/Console.h"
#include "support/Format.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

// Split at every comma; trailing empty parts are dropped, blanks stay part of the names.
std::vector<std::string> splitHosts(const std::string& text) {
  // An empty part between commas is kept: "a,,b," gives "a", "" and "b", while "," gives nothing,
  // which configure refuses.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

std::string jsonString(const std::string& text) { return JsonWriter().string(text).take(); }

}  // namespace

ElasticSearchOutput::ElasticSearchOutput(IAirplaneController& controller, HttpClient& http, Timing timing)
    : PeriodicOutput("elasticsearch", "[STOP] Thread for ElasticSearchOutput has been finished", INTERVAL, controller,
                     http, timing) {}

ElasticSearchOutput::~ElasticSearchOutput() { endWorker(); }

bool ElasticSearchOutput::configure() {
  hosts_ = host ? splitHosts(*host) : std::vector<std::string>{};
  if (hosts_.empty()) {
    Console::line("host value is not set");
    return false;
  }
  protocol_ = params.nonEmptyOr(PROTOCOL);
  index_ = params.nonEmptyOr(INDEX);
  user_ = params.text(USER);
  password_ = params.text(PASSWORD);
  readInterval();
  return true;
}

bool ElasticSearchOutput::beginWork() {
  mode_ = readMode();
  return true;
}

std::string ElasticSearchOutput::indexName(std::int64_t nowMs) const {
  const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0. The month gets no leading zero: March 2024 with
  // the fallback index gives "default-2024.3".
  return fmt::format("{}-{}.{}", index_, local.tm_year + 1900, local.tm_mon + 1);
}

std::string ElasticSearchOutput::bulkLines(const Airplane& airplane, const std::string& index) const {
  JsonWriter document;
  document.beginObject();
  const std::int64_t timestamp = airplane.writeElasticSearchFields(document);
  if (const AircraftItem* item = controller_.getAircraftItem(airplane.icao24())) {
    document.key("registration").string(item->registration).key("type").string(item->typeCode);
    document.key("operator").string(item->operator_);
  }
  document.endObject();
  // Address plus the timestamp returned with the document's fields: sending the same timestamp
  // again updates the same entry, a new one adds another.
  const std::string id = fmt::format("{}_{}", formatHex6(airplane.icao24()), timestamp);
  // The names are written as JSON strings, so an index name with a quote cannot break the line.
  return fmt::format(
      "{{ \"update\" : {{\"_id\" : {}, \"_index\" : {} }} }}\n{{ \"doc\" : {}, \"doc_as_upsert\" : true }}\n",
      jsonString(id), jsonString(index), document.text());
}

void ElasticSearchOutput::runPass(std::int64_t now) {
  const std::string index = indexName(now);
  const auto list = controller_.getAirplanesByType(mode_, "", 0);
  std::string body;
  for (const auto& airplane : *list) {
    if (now - airplane->lastUpdateTime() < RECENT_AIRCRAFT_MS) body += bulkLines(*airplane, index);
  }
  // Without a recent aircraft nothing is sent, and the host keeps its turn for the next pass.
  if (body.empty()) return;
  const std::string target =
      fmt::format("{}://{}:{}/_bulk", protocol_, hosts_[hostIndex_], port ? std::to_string(*port) : "null");
  // Advanced before the post, so a failing host does not hold up the next pass; with three hosts
  // the index runs 0, 1, 2, 0. The divisor cannot be zero because configure refuses an empty list.
  hostIndex_ = (hostIndex_ + 1) % hosts_.size();
  post(target, body, std::nullopt, user_, password_);
}

}  // namespace planemux
