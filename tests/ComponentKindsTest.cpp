/*
 * Holds the list of component kinds, the README's settings table and the running components to the
 * same keys and defaults. The EachKind tests compare each descriptor with its README row, its
 * wizard questions and the component it builds. The KindDefaults test goes further: a probe per
 * kind runs a component with only its required keys and passes what it observes to DefaultsCheck,
 * which compares it with the descriptor's fallback. Both suites take their parameters from
 * componentKinds(), so a new kind is tested without being listed here, but it needs a README row
 * and a probe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ComponentKinds.h"
#include "controllers/AirplaneController.h"
#include "helpers/ManualClock.h"
#include "inputs/ADSBExchangeInput3.h"
#include "inputs/OpenSkyInput.h"
#include "outputs/ElasticSearchOutput.h"
#include "outputs/GeoEventOutput.h"
#include "outputs/KmlOutput.h"
#include "outputs/LametricOutput.h"
#include "outputs/PostingFixture.h"
#include "outputs/RealtimeOutput.h"
#include "outputs/RestOutput.h"
#include "support/Numbers.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using KeyList = std::vector<std::pair<std::string, std::string>>;  // key, default

// The rows of the README's "Settings by kind" table: kind → side and the keys with their defaults.
struct ReadmeRow {
  std::string side;
  KeyList keys;
};

// Scans from the heading to the end of the README and keeps the lines shaped like a table row. A
// row | "x" | output | "port", "interval" (5) | gives side "output" and the keys {port, ""} and
// {interval, "5"}. Without the heading the map is empty, and the EachKind test then fails for want
// of a row.
std::map<std::string, ReadmeRow> readmeSettingsTable() {
  std::ifstream file(PLANEMUX_README);
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const auto start = readme.find("## Settings by kind");
  std::map<std::string, ReadmeRow> rows;
  if (start == std::string::npos) return rows;
  std::istringstream section(readme.substr(start));
  // The whole line must match, so the table's header and divider are passed over. The raw strings
  // need the "re" delimiter because the patterns themselves contain a parenthesis followed by a
  // quote.
  const std::regex row(R"re(^\| "([a-z0-9_]+)" \| (input|output) \| (.*) \|$)re");
  const std::regex key(R"re("([A-Za-z_]+)"(?: \(([^)]*)\))?)re");
  std::string line;
  while (std::getline(section, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    // A type listed twice gathers the keys of both rows in one entry, which then differs from the
    // descriptor's list.
    ReadmeRow& entry = rows[match[1]];
    entry.side = match[2];
    // A named copy, because the regex iterators point into the string while the loop runs.
    const std::string keys = match[3];
    for (auto it = std::sregex_iterator(keys.begin(), keys.end(), key); it != std::sregex_iterator(); ++it) {
      // A key without parentheses leaves the second group unmatched, which reads as "", the same
      // as a Setting without a fallback.
      entry.keys.emplace_back((*it)[1], (*it)[2]);
    }
  }
  return rows;
}

// Keeps the descriptor's order. KeyList equality compares position by position, so the README must
// list the keys in that order too.
KeyList settingsOf(const ComponentKind& kind) {
  KeyList keys;
  for (const Setting& setting : kind.settings) keys.emplace_back(setting.key, setting.fallback);
  return keys;
}

bool reads(const ComponentKind& kind, std::string_view key) {
  return std::any_of(kind.settings.begin(), kind.settings.end(), [&](const Setting& s) { return s.key == key; });
}

class EachKind : public ::testing::TestWithParam<const ComponentKind*> {};

// A question whose key the kind does not list would put an answer into the configuration that has
// no effect.
TEST_P(EachKind, TheWizardWritesOnlyKeysTheKindReads) {
  const ComponentKind& kind = *GetParam();
  if (!kind.wizard) GTEST_SKIP() << "the wizard does not offer " << kind.type;
  for (const Question& question : kind.wizard->questions) {
    EXPECT_TRUE(reads(kind, question.key)) << kind.type << " never reads \"" << question.key << "\"";
  }
}

TEST_P(EachKind, TheReadmeTableListsTheKeysTheKindReadsWithTheirDefaults) {
  const ComponentKind& kind = *GetParam();
  const auto rows = readmeSettingsTable();
  const auto row = rows.find(std::string(kind.type));
  ASSERT_NE(row, rows.end()) << "no row for " << kind.type;
  // The side is compared apart from the keys, since the row was looked up by its type word alone.
  EXPECT_EQ(row->second.side, kind.side == Side::Input ? "input" : "output");
  EXPECT_EQ(row->second.keys, settingsOf(kind));
}

// Calls only the builder of the kind's own side. The component must carry the type word of its
// descriptor, which catches a builder attached to the wrong kind.
TEST_P(EachKind, StartUpBuildsAComponentOfTheKind) {
  const ComponentKind& kind = *GetParam();
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  if (kind.side == Side::Input) {
    EXPECT_EQ(kind.buildInput({table, 131072, 3})->type, kind.type);
  } else {
    EXPECT_EQ(kind.buildOutput(table)->type, kind.type);
  }
}

// Pointers into the program's own list, so the tests see the very descriptors that
// findComponentKind answers with.
std::vector<const ComponentKind*> allKinds() {
  std::vector<const ComponentKind*> kinds;
  for (const ComponentKind& kind : componentKinds()) kinds.push_back(&kind);
  return kinds;
}

// Named by the type word.
struct TypeWord {
  // GoogleTest takes only letters, digits and underscores in these names, and no name twice in a
  // suite, so type words must keep to that.
  std::string operator()(const ::testing::TestParamInfo<const ComponentKind*>& kind) const {
    return std::string(kind.param->type);
  }
};

INSTANTIATE_TEST_SUITE_P(ComponentKinds, EachKind, ::testing::ValuesIn(allKinds()), TypeWord());

// Checks, key by key, what a component built from an entry without its optional keys runs with
// against the fallback its kind's descriptor, and so the README table, states.
class DefaultsCheck {
 public:
  explicit DefaultsCheck(const ComponentKind& kind) : kind_(kind) {}

  // An unlisted key is a failure of its own, but the test goes on with an empty text so that the
  // remaining keys are still checked.
  std::string fallback(std::string_view key) const {
    for (const Setting& setting : kind_.settings) {
      if (setting.key == key) return std::string(setting.fallback);
    }
    ADD_FAILURE() << kind_.type << " lists no \"" << key << "\"";
    return {};
  }
  // A value the component showed; numbers agree when they are the same number ("10", "10.0").
  void runsWith(std::string_view key, const std::string& value) {
    // Noted before the comparison, so a wrong default is reported once as wrong and not again as
    // unseen.
    seen_.emplace(key);
    const std::string stated = fallback(key);
    const auto number = parseDecimalNumber(value);
    const auto statedNumber = parseDecimalNumber(stated);
    // Only two numbers are compared as numbers, with a tolerance for values worked out from a URL.
    // Otherwise the texts must be equal, so an answer of pollPeriod() such as "less than 5" fails
    // against "5" and shows what went wrong.
    if (number && statedNumber) {
      EXPECT_NEAR(*number, *statedNumber, 1e-3) << "\"" << key << "\"";
    } else {
      EXPECT_EQ(value, stated) << "\"" << key << "\"";
    }
  }
  bool saw(const std::string& key) const { return seen_.count(key) > 0; }

 private:
  const ComponentKind& kind_;
  std::set<std::string> seen_;
};

// The probes below build their components on the posting fixture's table, clock and client.
class KindDefaults : public testing::PostingTest, public ::testing::WithParamInterface<const ComponentKind*> {
 public:
  using PostingTest::http;
  using PostingTest::positioned;
  using PostingTest::table;

  // The poller's period: the second request comes once the clock has moved `seconds`, and not a
  // millisecond sooner. Shown as `seconds` when it holds.
  std::string pollPeriod(const std::string& seconds) {
    // Long enough for the poller to be in its wait, and to have seen a clock moved on (it looks
    // every 100 ms).
    constexpr auto SETTLE = std::chrono::milliseconds(400);
    // For "5" the clock first moves 4999 ms, which must bring no second request, then 1 ms more,
    // which must bring it.
    const std::int64_t periodMs = parseDecimalLong(seconds) * 1000;
    if (!http.waitForCalls(1)) return "no poll";
    // The pause lets the poller begin its wait before the clock moves; otherwise the period could
    // be counted from the later time.
    std::this_thread::sleep_for(SETTLE);
    clock.advance(periodMs - 1);
    std::this_thread::sleep_for(SETTLE);
    // The request count is read only after the pause, so that a poll that came too early has had
    // time to show.
    if (http.requests().size() != 1) return "less than " + seconds;
    clock.advance(1);
    return http.waitForCalls(2) ? seconds : "more than " + seconds;
  }
  // Starts a web-API input and reads its first request and its period.
  void observePoller(WebApiInput& input, DefaultsCheck& check) {
    // EXPECT rather than ASSERT, so that Stop() below is reached even when the start fails.
    EXPECT_TRUE(input.Start());
    const std::string period = pollPeriod(check.fallback("interval"));
    input.Stop();
    check.runsWith("interval", period);
    // ASSERT leaves only this helper. The calling probe goes on with an empty firstUrl, and
    // groups() then reports the missing match.
    ASSERT_FALSE(http.requests().empty());
    firstUrl = http.requests().front().url;
  }
  // Whole seconds, rounded down: 5000 ms gives "5", and so would 5999 ms.
  std::string seconds(const PeriodicOutput& output) const { return std::to_string(output.intervalMs() / 1000); }

  std::string firstUrl;
};

// What shows each kind's defaults, built from an entry with only its required keys.
struct DefaultsProbe {
  std::function<void(KindDefaults&, DefaultsCheck&)> observe;  // none: the kind has no default
  // Defaults that show only where a probe would not be cheap; the single Setting is their check.
  std::set<std::string> unobserved;
};

// The groups of `pattern`'s first match in `text`.
std::vector<std::string> groups(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  std::smatch found;
  // Sized by the pattern and not by the match, so that callers can index every group even after a
  // failed search; the texts are then empty. Index 0 is the whole match, so a pattern with three
  // groups gives four texts.
  std::vector<std::string> texts(expression.mark_count() + 1);
  EXPECT_TRUE(std::regex_search(text, found, expression)) << text;
  for (std::size_t i = 0; i < found.size(); ++i) texts[i] = found[i];
  return texts;
}

// The position and radius are not kept as settings to look at, so they are read back from the path
// of the first request.
void observeExchange(KindDefaults& rig, DefaultsCheck& check) {
  ADSBExchangeInput3 input(rig.table, rig.http);
  input.host = "127.0.0.1";
  rig.observePoller(input, check);
  const auto url = groups(rig.firstUrl, "/lat/([-0-9.]+)/lon/([-0-9.]+)/dist/([0-9]+)/$");
  check.runsWith("latitude", url[1]);
  check.runsWith("longitude", url[2]);
  check.runsWith("radius", url[3]);
}

void observeOpenSky(KindDefaults& rig, DefaultsCheck& check) {
  OpenSkyInput input(rig.table, rig.http);
  input.host = "http://127.0.0.1";
  rig.observePoller(input, check);
  // The request carries a box, not a centre and radius, so the probe works backwards. Latitudes 46
  // to 48 give the centre 47 and half a height of 1 degree.
  const auto url = groups(rig.firstUrl, "lamin=([-0-9.]+)&lomin=([-0-9.]+)&lamax=([-0-9.]+)&lomax=([-0-9.]+)$");
  const double south = std::stod(url[1]), west = std::stod(url[2]), north = std::stod(url[3]), east = std::stod(url[4]);
  check.runsWith("latitude", std::to_string((south + north) / 2));
  check.runsWith("longitude", std::to_string((west + east) / 2));
  constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
  // Half the height in radians times the Earth's radius is the distance in miles. The height
  // serves and not the width, because a degree of longitude shrinks away from the equator.
  check.runsWith("radius", std::to_string((north - south) / 2 * RADIANS_PER_DEGREE * OpenSkyInput::EARTH_RADIUS_MILES));
}

void observeKml(KindDefaults& rig, DefaultsCheck& check) {
  KmlOutput output(rig.table);
  // Port 0 lets the system choose a free port, which listeningPort() tells once the output has
  // started.
  output.port = 0;
  ASSERT_TRUE(output.Start());
  HttpRequest get;
  get.url = "http://127.0.0.1:" + std::to_string(output.listeningPort()) + "/kml";
  // A real request over loopback, not the fixture's client: here the component is the server. The
  // body is copied out before the output stops.
  const std::string document = CurlHttpClient().perform(get).body;
  output.Stop();
  check.runsWith("interval", groups(document, "<refreshInterval>(-?[0-9]+)</refreshInterval>")[1]);
}

void observeGeoEvent(KindDefaults&, DefaultsCheck& check) {
  auto output = std::make_shared<GeoEventOutput>();
  // The program named here does nothing and succeeds; the defaults are read from the definition
  // that getJson() gives after configure().
  output->params = {{"command", "/bin/true"}};
  ASSERT_TRUE(output->configure());
  const Json definition = output->getJson();
  for (const char* key : {"latitude", "longitude", "radius"}) check.runsWith(key, definition[key].dump());
  // The definition spells the altitude keys differently from the configuration, so these two
  // cannot join the loop above.
  check.runsWith("min_altitude", definition["minAltitude"].dump());
  check.runsWith("max_altitude", definition["maxAltitude"].dump());
}

// Serves the outputs whose interval can be read after configure() alone; they are not started and
// post nothing.
template <typename Push>
void observePush(KindDefaults& rig, DefaultsCheck& check) {
  Push output(rig.table, rig.http);
  ASSERT_TRUE(output.configure());
  check.runsWith("interval", rig.seconds(output));
}

void observeElasticSearch(KindDefaults& rig, DefaultsCheck& check) {
  ElasticSearchOutput output(rig.table, rig.http);
  output.host = "127.0.0.1";
  output.port = 9200;
  ASSERT_TRUE(output.configure());
  ASSERT_TRUE(output.beginWork());
  check.runsWith("interval", rig.seconds(output));
  // Gives the pass an aircraft to post, since the protocol and index are read from that one
  // request.
  rig.positioned(testing::KNOWN_A);
  output.tick();
  ASSERT_EQ(rig.http.requests().size(), 1u);
  const HttpRequest bulk = rig.http.requests()[0];
  check.runsWith("protocol", groups(bulk.url, "^([a-z]+)://")[1]);
  // The index name carries a suffix of two numbers, which the pattern cuts off: "planes-2026.12"
  // gives "planes".
  check.runsWith("index", groups(bulk.body, R"re("_index" : "(.*)-[0-9]+\.[0-9]+")re")[1]);
}

void observeLametric(KindDefaults& rig, DefaultsCheck& check) {
  LametricOutput output(rig.table, rig.http);
  output.host = "127.0.0.1";
  // Host and token are set because the entry must give them; the keys under test are left out, so
  // url() shows their defaults.
  output.params = {{"access_token", "t0ken"}};
  ASSERT_TRUE(output.configure());
  check.runsWith("interval", rig.seconds(output));
  const auto url = groups(output.url(), R"re(^([a-z]+)://.*/com\.lametric\.([0-9a-f]+)$)re");
  check.runsWith("protocol", url[1]);
  check.runsWith("widget_id", url[2]);
}

const std::map<std::string_view, DefaultsProbe>& defaultsProbes() {
  // An empty probe claims that the kind has no default to show. If its descriptor gains one, the
  // test below fails until a probe observes it or the key is listed as unobserved.
  static const std::map<std::string_view, DefaultsProbe> probes{
      {"rtl_tcp", {}},
      {"avr", {}},
      {"beast_tcp", {}},
      {"sbs_tcp", {}},
      {"sbs3_tcp", {}},
      {"feed_info", {}},
      {"adsb_exchange", {observeExchange, {}}},
      {"opensky", {observeOpenSky, {}}},
      // The cache time shows only in the registration line, which needs a DNS-SD responder.
      {"bonjour", {{}, {"cacheInterval"}}},
      // The METAR server shows only in a fetch, through a port the output does not tell.
      {"smartwatch", {{}, {"metar_server"}}},
      {"gdl90", {}},
      {"kml", {observeKml, {}}},
      {"geoevent", {observeGeoEvent, {}}},
      {"rest", {observePush<RestOutput>, {}}},
      // The selection shows only in which of several aircraft a pass posts.
      {"realtime", {observePush<RealtimeOutput>, {"mode"}}},
      {"elasticsearch", {observeElasticSearch, {"mode"}}},
      {"apn", {}},
      {"lametric", {observeLametric, {}}},
  };
  return probes;
}

TEST_P(KindDefaults, WithoutItsOptionalKeysTheComponentRunsWithTheStatedDefaults) {
  const ComponentKind& kind = *GetParam();
  const auto probe = defaultsProbes().find(kind.type);
  ASSERT_NE(probe, defaultsProbes().end()) << "no probe for " << kind.type;
  DefaultsCheck check(kind);
  // An empty std::function throws when called, hence the test. A fatal failure inside a probe ends
  // only the probe, and the loop below still names the defaults it did not reach.
  if (probe->second.observe) probe->second.observe(*this, check);
  for (const Setting& setting : kind.settings) {
    const std::string key(setting.key);
    // Keys without a fallback have nothing to show. The unobserved ones are excused by name, so
    // any other default that goes unseen fails.
    if (setting.fallback.empty() || probe->second.unobserved.count(key) > 0) continue;
    EXPECT_TRUE(check.saw(key)) << "nothing shows the default of \"" << key << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(ComponentKinds, KindDefaults, ::testing::ValuesIn(allKinds()), TypeWord());

// The opposite direction to the EachKind test, which starts from the kinds and would not notice a
// README row left behind for a removed kind or one on the wrong side.
TEST(ComponentKindsTest, TheReadmeTableNamesNoKindTheProgramLacks) {
  for (const auto& [type, row] : readmeSettingsTable()) {
    EXPECT_TRUE(findComponentKind(row.side == "input" ? Side::Input : Side::Output, type)) << type;
  }
}

TEST(ComponentKindsTest, EachTypeWordNamesOneKindOfItsSide) {
  for (const ComponentKind& kind : componentKinds()) {
    // Compares addresses, not type words: if two kinds of one side shared a word, the look-up
    // could answer with only one of them and the other would fail here.
    EXPECT_EQ(findComponentKind(kind.side, kind.type), &kind) << kind.type;
    // Exactly the builder of the kind's own side must be set, since
    // StartUpBuildsAComponentOfTheKind calls it without testing it first.
    EXPECT_EQ(static_cast<bool>(kind.buildInput), kind.side == Side::Input) << kind.type;
    EXPECT_EQ(static_cast<bool>(kind.buildOutput), kind.side == Side::Output) << kind.type;
  }
}

}  // namespace
}  // namespace planemux
