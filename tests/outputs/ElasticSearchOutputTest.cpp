#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <sstream>

#include "helpers/AirplaneDocuments.h"
#include "outputs/ElasticSearchOutput.h"
#include "outputs/PostingFixture.h"

namespace planemux {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KNOWN_A;
using testing::PostingTest;
using testing::UNKNOWN;

// Sets the process's time zone for one test and restores it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The value is copied before setenv runs, since getenv returns a pointer into the environment
    // that setenv may invalidate.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was not set is removed again instead of being set to an empty string, which
  // glibc would read as UTC. The C library takes up the change with tzset.
  ~TimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty if TZ was not set, which differs from TZ being set to an empty string.
  std::optional<std::string> previous_;
};

// The lines of a bulk body, each of which must end with a line feed.
std::vector<std::string> ndjsonLines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `start` stands behind the last line feed found. For "a\nb\n" it goes from 0 to 2 to 4, the
  // size of the body; text without a final line feed would leave it short and fail the check
  // below.
  for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(body.substr(start, end - start));
  }
  EXPECT_EQ(start, body.size()) << "the last line ends with a line feed too";
  return lines;
}

class ElasticSearchOutputTest : public PostingTest {
 protected:
  // Not googletest's SetUp, which has a capital S: each test calls this itself with the settings
  // it needs.
  void setUp(std::optional<std::string> hosts, std::map<std::string, std::string> settings = {}) {
    output.name = "search";
    output.host = std::move(hosts);
    output.port = 9200;
    output.params = std::move(settings);
  }
  // Configures and begins the worker's work, as Start does, without the thread.
  void begin() {
    ASSERT_TRUE(output.configure());
    ASSERT_TRUE(output.beginWork());
    console.clear();
  }
  std::vector<std::string> postedUrls() const {
    std::vector<std::string> urls;
    for (const HttpRequest& request : http.requests()) urls.push_back(request.url);
    return urls;
  }

  ElasticSearchOutput output{table, http};
};

struct HostsCase {
  const char* name;
  const char* host;
  std::vector<std::string> hosts;
};
// googletest finds this by its name and prints the case's name in messages instead of its raw
// bytes.
void PrintTo(const HostsCase& c, std::ostream* out) { *out << c.name; }

class ElasticSearchHostsTest : public ElasticSearchOutputTest, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(ElasticSearchHostsTest, SplitsTheHostsAtEveryComma) {
  setUp(GetParam().host);
  EXPECT_TRUE(output.configure());
  // Entries are kept as written, blanks included. Empty ones inside the list stay and those at its
  // end go, so "a,,b,," gives three entries, the middle one empty.
  EXPECT_EQ(output.hosts(), GetParam().hosts);
}

INSTANTIATE_TEST_SUITE_P(Settings, ElasticSearchHostsTest,
                         ::testing::Values(HostsCase{"One", "127.0.0.1", {"127.0.0.1"}},
                                           HostsCase{"Two", "127.0.0.1,localhost", {"127.0.0.1", "localhost"}},
                                           HostsCase{"BlankKept", "127.0.0.1, localhost", {"127.0.0.1", " localhost"}},
                                           HostsCase{"TrailingEmptyDropped", "a,,b,,", {"a", "", "b"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ElasticSearchOutputTest, AnEntryWithoutAHostIsRefused) {
  // A value of only commas is nothing but empty entries at the end. All of them are dropped, which
  // leaves no host, just as with a missing or empty value.
  for (const std::optional<std::string>& host :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{",,"}}) {
    SCOPED_TRACE(host.value_or("(none)"));
    console.clear();
    setUp(host);
    EXPECT_FALSE(output.Start());
    EXPECT_THAT(console.lines(), ElementsAre("host value is not set"));
  }
}

TEST_F(ElasticSearchOutputTest, TheBulkBodyIsAnActionLineAndADocumentLinePerRecentAircraft) {
  TimeZone utc("UTC");
  clock.set(1741000000000);  // 2025-03-03
  setUp("127.0.0.1", {{"index", "planes"}});
  begin();
  const AirplanePtr known = positioned(KNOWN_A);
  callsign(known, "KLM1234");
  const AirplanePtr unknown = positioned(UNKNOWN);
  aircraft(0x111111);  // no position: not in the default selection
  output.tick();
  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "http://127.0.0.1:9200/_bulk");
  const std::vector<std::string> lines = ndjsonLines(requests[0].body);
  ASSERT_EQ(lines.size(), 4u);
  std::map<std::string, Json> documents;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    SCOPED_TRACE(lines[i]);
    const Json action = Json::parse(lines[i]);
    ASSERT_EQ(action.size(), 1u);
    const Json& update = action.at("update");
    const std::string id = update.at("_id");
    EXPECT_EQ(update.at("_index"), "planes-2025.3");
    const Json document = Json::parse(lines[i + 1]);
    EXPECT_EQ(document.size(), 2u);
    EXPECT_EQ(document.at("doc_as_upsert"), true);
    const Json& doc = document.at("doc");
    EXPECT_EQ(id, doc.at("icao").get<std::string>() + "_" + std::to_string(doc.at("timestamp").get<std::int64_t>()));
    documents[doc.at("icao")] = doc;
  }
  ASSERT_EQ(documents.size(), 2u);
  Json expectedKnown = Json::parse(testing::searchDocument(*known));
  expectedKnown["registration"] = "PH-BXA";
  expectedKnown["type"] = "B738";
  expectedKnown["operator"] = "KLM";
  EXPECT_EQ(documents["4840D6"], expectedKnown);
  EXPECT_EQ(documents["ABCDEF"], Json::parse(testing::searchDocument(*unknown)))
      << "no reference fields for an unknown aircraft";
  EXPECT_FALSE(documents["ABCDEF"].contains("registration"));
}

TEST_F(ElasticSearchOutputTest, TheActionLineHasItsExactFormAndEscapesTheIndexName) {
  TimeZone utc("UTC");
  clock.set(1741000000000);
  const AirplanePtr a = positioned(KNOWN_A);
  const std::string id = "4840D6_" + std::to_string(a->lastUpdateTime());
  setUp("127.0.0.1");
  begin();
  // Compared as text, blanks included, because parsing would hide a change of form.
  EXPECT_EQ(ndjsonLines(output.bulkLines(*a, output.indexName(clock.nowMs())))[0],
            "{ \"update\" : {\"_id\" : \"" + id + "\", \"_index\" : \"default-2025.3\" } }");
  // The quote in the name has to be escaped, or the action line would not parse.
  const std::string lines = output.bulkLines(*a, "a\"b");
  EXPECT_EQ(Json::parse(ndjsonLines(lines)[0])["update"]["_index"], "a\"b");
}

TEST_F(ElasticSearchOutputTest, HostsAlternateAfterEachPostAndStayAfterAnEmptyPass) {
  setUp("127.0.0.1,localhost", {{"protocol", "https"}, {"interval", "10"}});
  begin();
  const AirplanePtr a = positioned(KNOWN_A);
  output.tick();
  // The interval is 10 s, so 10001 ms is enough for the next pass to post.
  advance(10001, a);
  http.setFailing(true);  // a failed post moves on as well
  ::testing::internal::CaptureStderr();
  output.tick();
  ::testing::internal::GetCapturedStderr();
  http.setFailing(false);
  advance(60001);  // nothing recent: no post, the host stays
  output.tick();
  advance(10001, a);
  output.tick();
  // Four passes give three requests: the first host, the second host although that post fails,
  // nothing when no aircraft is recent, then the first host again. Had the empty pass moved on,
  // the last URL would name localhost.
  EXPECT_THAT(postedUrls(), ElementsAre("https://127.0.0.1:9200/_bulk", "https://localhost:9200/_bulk",
                                        "https://127.0.0.1:9200/_bulk"));
}

TEST_F(ElasticSearchOutputTest, DefaultsForAnEmptyProtocolAndIndex) {
  TimeZone utc("UTC");
  clock.set(1741000000000);
  // Settings that are present but empty count as missing ones.
  setUp("127.0.0.1", {{"protocol", ""}, {"index", ""}});
  begin();
  positioned(KNOWN_A);
  output.tick();
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].url, "http://127.0.0.1:9200/_bulk");
  EXPECT_EQ(Json::parse(ndjsonLines(http.requests()[0].body)[0])["update"]["_index"], "default-2025.3");
}

TEST_F(ElasticSearchOutputTest, AuthorizationOnlyWithUserAndPassword) {
  positioned(KNOWN_A);
  struct Case {
    std::optional<std::string> password;
    bool sent;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"s3cret", true}}) {
    SCOPED_TRACE(c.password.value_or("(none)"));
    // Each case has an output of its own. The user is set in all three and only the password
    // varies; a missing or empty password means no header.
    ElasticSearchOutput search(table, http);
    search.host = "127.0.0.1";
    search.port = 9200;
    search.params = {{"user", "elastic"}};
    if (c.password) search.params["password"] = *c.password;
    http.clear();
    ASSERT_TRUE(search.configure());
    search.beginWork();
    search.tick();
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    bool sent = false;
    for (const auto& header : requests[0].headers) sent = sent || header.first == "Authorization";
    EXPECT_EQ(sent, c.sent);
  }
  // The password must not show up in any console line.
  EXPECT_EQ(console.text().find("s3cret"), std::string::npos);
}

struct MonthCase {
  const char* name;
  const char* zone;
  std::int64_t nowMs;
  const char* index;
};
void PrintTo(const MonthCase& c, std::ostream* out) { *out << c.name; }

class ElasticSearchIndexTest : public ElasticSearchOutputTest, public ::testing::WithParamInterface<MonthCase> {};

// The month has no leading zero, so February gives 2025.2. The first two cases lie one millisecond
// apart on either side of midnight. In a POSIX zone string the sign is reversed, so XYZ-1 is one
// hour ahead of UTC.
TEST_P(ElasticSearchIndexTest, TheIndexIsNamedAfterTheLocalYearAndMonth) {
  TimeZone zone(GetParam().zone);
  setUp("127.0.0.1");
  ASSERT_TRUE(output.configure());
  EXPECT_EQ(output.indexName(GetParam().nowMs), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Dates, ElasticSearchIndexTest,
                         ::testing::Values(MonthCase{"LastMillisecondOfFebruary", "UTC", 1740787199999,
                                                     "default-2025.2"},
                                           MonthCase{"FirstDayOfMarch", "UTC", 1740787200000, "default-2025.3"},
                                           MonthCase{"DecemberHasTwoDigits", "UTC", 1767225599000, "default-2025.12"},
                                           MonthCase{"NewYear", "UTC", 1767225600000, "default-2026.1"},
                                           // 23:30 UTC on 28 February is already 1 March an hour east of Greenwich.
                                           MonthCase{"LocalDateNotUtc", "XYZ-1", 1740785400000, "default-2025.3"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace planemux
