/*
 * Drives a BonjourOutput over loopback sockets and checks its binary request protocol from the
 * app's side: the first byte of a request selects the answer, and the number of bytes in one read
 * decides its form. The fixture combines a hand-moved clock, a captured console and an aircraft
 * table; connect() starts the service on demand and waits until it counts the app as a client.
 * Tests then send bytes and compare the plain or gzip answer with documents built from the same
 * table. The service answers from its own threads, so tests wait for a line or an answer before
 * checking shared state.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/AirplaneDocuments.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "interfaces/IGeoEventHandler.h"
#include "outputs/BonjourApp.h"
#include "outputs/BonjourClientThread.h"
#include "outputs/BonjourOutput.h"
#include "platform/Gzip.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::BonjourApp;
using testing::ConsoleCapture;
using testing::ManualClock;

constexpr const char* AIRCRAFTS = "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n";
// Both airport codes the tests send, EHAM and EGLL, have a row here. A request that leaves
// selectedAirport() null therefore does so because of its request code, not because the airport is
// unknown.
constexpr const char* AIRPORTS =
    "1,\"Schiphol\",\"Amsterdam\",\"NL\",\"AMS\",\"EHAM\",52.308601,4.76389,-11,\\N,\"U\"\n"
    "2,\"Heathrow\",\"London\",\"GB\",\"LHR\",\"EGLL\",51.4706,-0.461941,83,\\N,\"U\"\n";

// Long enough for the connection thread to have read what was sent (it looks every 100 ms).
constexpr auto READ_SETTLE = 800ms;

// Accepts each event without looking at it; the tests need just the fixed JSON, which must come
// back unchanged under "geoevents".
class ZoneHandler final : public IGeoEventHandler {
 public:
  explicit ZoneHandler(std::string zoneName) : zoneName_(std::move(zoneName)) {}
  bool Process(const std::shared_ptr<Airplane>&, const std::shared_ptr<GeoEvent>&) override { return true; }
  Json getJson() const override { return Json{{"name", zoneName_}, {"radius", 5.0}}; }

 private:
  std::string zoneName_;
};

// A started service on 127.0.0.1 over a table of known aircraft: three positioned in the air
// (4840D6, 123456, 223456), one in the air without a position (40621D), one on the ground (00ABCD),
// all recent; tests add more where they need them.
class BonjourRequestTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t POSITIONED[] = {0x4840D6, 0x123456, 0x223456};
  static constexpr std::int32_t NO_POSITION = 0x40621D;
  static constexpr std::int32_t ON_GROUND = 0x00ABCD;

  // The aircraft on the ground gets a position as well, so its absence from the list for code 0
  // shows that being on the ground keeps it out, not a missing position.
  BonjourRequestTest() {
    for (std::int32_t icao : POSITIONED) add(icao, 35000, 52.1, 4.9);
    add(NO_POSITION, 20000);
    add(ON_GROUND, 0, 52.3, 4.76);
  }
  ~BonjourRequestTest() override {
    if (output) output->Stop();
  }

  // Without `lat` the aircraft gets an altitude but no position, which is what puts NO_POSITION in
  // the list for code 1; `lon` is then ignored. Both events carry the manual clock's present time,
  // so an aircraft counts as recent until a test advances the clock.
  AirplanePtr add(std::int32_t icao, std::int32_t altitude, std::optional<double> lat = std::nullopt, double lon = 0) {
    AirplanePtr airplane = table.getAirplane(icao, 17, true, true, std::nullopt);
    airplane->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), altitude, AltitudeEvent::UNITS::UNIT_FEET), 17,
                       "", nullptr);
    if (lat) {
      airplane->addEvent(std::make_shared<GeoEvent>(clock.nowMs(), altitude, *lat, lon, clock.nowMs(), 90, 400, 0),
                         DECODED_FEED_DF, "", nullptr);
    }
    return airplane;
  }

  // Replaces a running service, stopping the old one before the new one is made. It listens on
  // whatever `port` holds at that moment, so a test that wants another port must set it before the
  // call.
  void start(std::map<std::string, std::string> params = {}) {
    if (output) output->Stop();
    output = std::make_unique<BonjourOutput>(table);
    output->name = "planemux test";
    output->host = "127.0.0.1";
    output->port = port;
    output->params = std::move(params);
    ASSERT_TRUE(output->Start());
  }

  // Throws when no connection is made, so that the test ends there instead of using a null app.
  // The service's lines say why: on a loaded machine another program can take the free port
  // before the service binds it.
  std::unique_ptr<BonjourApp> connect() {
    // A test that needs parameters calls start() itself first. Otherwise the first connect()
    // starts the service without any, and later calls in the same test join that same service.
    if (!output) start();
    auto app = BonjourApp::connect("127.0.0.1", port);
    if (!app)
      throw std::runtime_error(
          fmt::format("No app connection to port {}; the service wrote:\n{}", port, console.text()));
    EXPECT_TRUE(console.waitForLine("Bonjour app connected"));
    // Appended to the service's clients, so its idle clock runs.
    for (int i = 0; i < 1000 && !output->hasClient(); ++i) std::this_thread::sleep_for(5ms);
    return app;
  }

  // The documents the table gives for these aircraft now, in address order.
  Json documents(std::vector<std::int32_t> icaos, bool withTrack = false) {
    // Numeric order here has to match the text order of byAddress(). For hex text of one fixed
    // width it does: 00ABCD, 123456, 223456, 40621D, 4840D6.
    std::sort(icaos.begin(), icaos.end());
    Json expected = Json::array();
    // Each address must already be in the table: this lookup does not create aircraft, and its
    // result is dereferenced without a check.
    for (std::int32_t icao : icaos) {
      expected.push_back(Json::parse(
          testing::appDocument(*table.getAirplane(icao, DECODED_FEED_DF, false, false, std::nullopt), withTrack)));
    }
    return expected;
  }

  // Makes the comparison independent of the order in which the service lists the aircraft.
  static Json byAddress(Json array) {
    std::sort(array.begin(), array.end(), [](const Json& a, const Json& b) { return a.at("icao") < b.at("icao"); });
    return array;
  }

  // Waits until `line` has been written `count` times.
  bool waitForLines(const std::string& line, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
      auto lines = console.lines();
      if (static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line)) >= count) return true;
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Moves the clock on in steps the idle rule allows, with a request between steps.
  void advanceKeepingAlive(BonjourApp& app, std::int64_t total) {
    while (total > 0) {
      // A total of 65000 ms, for example, becomes steps of 30000, 30000 and 5000, each below the
      // idle limit. Reading the answer before the next step matters: it proves that the service
      // has read a request at the new time, so two steps cannot add up to one long silence. The
      // information request is used because it leaves the table's aircraft alone.
      std::int64_t step = std::min<std::int64_t>(total, 30000);
      clock.advance(step);
      total -= step;
      app.send({'Z', 0, 0});
      ASSERT_TRUE(app.gzipAnswer());
    }
  }

  // Proves that nothing was answered before: the next bytes on the wire are the info answer.
  void expectNothingBeforeTheNextAnswer(BonjourApp& app) {
    // Any answer still owed would arrive first and fail the comparison. The expected text holds as
    // long as the test has set neither a smart watch port nor feed information.
    app.send({'Z', 0, 0});
    auto info = app.gzipAnswer();
    ASSERT_TRUE(info) << "no info answer";
    EXPECT_EQ(*info, R"([{"info":[]}])");
    // The text has 13 characters, hence srclength 13. Waiting for the line also keeps it from
    // turning up after a later console.clear(), where a test that expects an empty console would
    // trip over it.
    ASSERT_TRUE(console.waitForLine(fmt::format("Sending ZIP srclength 13 dstlength {}", gzipMember(*info).size())));
  }

  // The order of these members counts: the table is built from the clock and the statistics, and
  // the output refers to the table. Destruction runs backwards, so the output goes first, while
  // all that it uses still exists.
  ManualClock clock;
  StatManager stats{clock};
  ConsoleCapture console;
  AirplaneController table{clock, stats, AIRCRAFTS, AIRPORTS};
  std::uint16_t port = testing::freePort();
  std::unique_ptr<BonjourOutput> output;
};

TEST_F(BonjourRequestTest, GzipListIsOneMemberOfTheRecentAircraftWithTheZipLine) {
  auto app = connect();
  // Drops the registration and connection lines, so that lines()[0] below is the request line.
  console.clear();
  app->send({4, 0, 0});
  std::size_t memberSize = 0;
  auto text = app->gzipAnswer(&memberSize);
  ASSERT_TRUE(text);
  EXPECT_EQ(byAddress(Json::parse(*text)), documents({0x4840D6, 0x123456, 0x223456, NO_POSITION, ON_GROUND}));
  // srclength is the length of the JSON text after unpacking, dstlength the size of the whole gzip
  // member as it was sent.
  ASSERT_TRUE(console.waitForLine(fmt::format("Sending ZIP srclength {} dstlength {}", text->size(), memberSize)));
  EXPECT_EQ(console.lines()[0], "Bonjour request 4");
  EXPECT_TRUE(app->silentFor(300ms)) << "bytes after the gzip trailer";
}

TEST_F(BonjourRequestTest, SelectionCodesChooseTheListAndAnswerPlain) {
  struct Case {
    int code;
    std::vector<std::int32_t> expected;
    const char* line;
  };
  // Codes 0 to 2 pick disjoint groups and 3 gives all five aircraft. 0x7F and 0xFF show that codes
  // without a selection of their own also give the full list. The log prints the code as a signed
  // byte, so 0xFF appears as -1 while 0x7F stays 127.
  const std::vector<Case> cases = {
      {0, {0x4840D6, 0x123456, 0x223456}, "Bonjour request 0"},
      {1, {NO_POSITION}, "Bonjour request 1"},
      {2, {ON_GROUND}, "Bonjour request 2"},
      {3, {0x4840D6, 0x123456, 0x223456, NO_POSITION, ON_GROUND}, "Bonjour request 3"},
      {0x7F, {0x4840D6, 0x123456, 0x223456, NO_POSITION, ON_GROUND}, "Bonjour request 127"},
      {0xFF, {0x4840D6, 0x123456, 0x223456, NO_POSITION, ON_GROUND}, "Bonjour request -1"},
  };
  auto app = connect();
  for (const Case& item : cases) {
    SCOPED_TRACE(item.line);
    app->send({item.code, 0, 0});
    auto text = app->plainAnswer();
    ASSERT_TRUE(text);
    EXPECT_EQ(byAddress(Json::parse(*text)), documents(item.expected));
    EXPECT_TRUE(console.waitForLine(item.line));
  }
  for (const auto& line : console.lines()) EXPECT_EQ(line.rfind("Sending ZIP", 0), std::string::npos) << line;
}

TEST_F(BonjourRequestTest, ListWithGeoTriggersPlainAndGzip) {
  // The order of registration is part of the check: "geoevents" is compared as it comes, whereas
  // the aircraft are sorted first.
  table.addGeoEventHandler(std::make_shared<ZoneHandler>("north"));
  table.addGeoEventHandler(std::make_shared<ZoneHandler>("south"));
  auto app = connect();
  Json geo = Json::parse(R"([{"name":"north","radius":5.0},{"name":"south","radius":5.0}])");
  Json airplanes = documents({0x4840D6, 0x123456, 0x223456, NO_POSITION, ON_GROUND});

  app->send({13, 0, 0});
  auto plain = app->plainAnswer();
  ASSERT_TRUE(plain);
  Json answer = Json::parse(*plain);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(byAddress(answer[0].at("airplanes")), airplanes);
  EXPECT_EQ(answer[0].at("geoevents"), geo);
  // Exactly the two keys checked above, so an extra key in the answer fails the test.
  EXPECT_EQ(answer[0].size(), 2u);

  app->send({14, 0, 0});
  auto zipped = app->gzipAnswer();
  ASSERT_TRUE(zipped);
  answer = Json::parse(*zipped);
  EXPECT_EQ(byAddress(answer[0].at("airplanes")), airplanes);
  EXPECT_EQ(answer[0].at("geoevents"), geo);
  EXPECT_TRUE(console.waitForLine("Bonjour request 14"));
}

TEST_F(BonjourRequestTest, ServiceInformationCarriesThePortOnlyWhenPublished) {
  auto app = connect();
  app->send({'Z', 0, 0});
  auto first = app->gzipAnswer();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, R"([{"info":[]}])");
  EXPECT_TRUE(console.waitForLine("Bonjour request 90"));

  table.setSmartWatchPort(8123);
  table.setFeedInfo(Json::parse(R"([{"text":"Feed at Schiphol","url":"http://example.org"},{"text":"two"}])"));
  // Seven bytes with an airport that the table knows. The same form with a list code would select
  // EGLL; here the airport must be ignored.
  app->send({'Z', 0, 0, 'E', 'G', 'L', 'L'});
  auto second = app->gzipAnswer();
  ASSERT_TRUE(second);
  // Compared as text and not as parsed JSON, so the order of the keys is checked too: the port
  // comes before the information.
  EXPECT_EQ(
      *second,
      R"([{"smartWatchPort":8123,"info":[{"text":"Feed at Schiphol","url":"http://example.org"},{"text":"two"}]}])");
  EXPECT_EQ(table.selectedAirport(), nullptr) << "only list requests select an airport";
}

TEST_F(BonjourRequestTest, SingleAircraftWithTrackPlainAndGzip) {
  auto app = connect();
  // Adds a second position at a different place to the one from the fixture, which gives the
  // aircraft a track to report.
  table.getAirplane(0x123456, 17, false, false, std::nullopt)
      ->addEvent(std::make_shared<GeoEvent>(clock.nowMs(), 35000, 52.2, 5.0, clock.nowMs(), 90, 400, 0),
                 DECODED_FEED_DF, "", nullptr);
  Json expected = documents({0x123456}, true);
  // Guards the comparisons below, which would also succeed if the expected document and the answer
  // both lacked a track.
  ASSERT_TRUE(expected[0].contains("track")) << expected.dump();

  // The three bytes after the code are the address, highest byte first: 0x12, 0x34, 0x56 is
  // aircraft 123456. The answer is an array even for one aircraft.
  app->send({6, 0x12, 0x34, 0x56});
  auto plain = app->plainAnswer();
  ASSERT_TRUE(plain);
  EXPECT_EQ(Json::parse(*plain), expected);
  EXPECT_TRUE(console.waitForLine("Bonjour request 6: 123456"));

  app->send({7, 0x12, 0x34, 0x56});
  auto zipped = app->gzipAnswer();
  ASSERT_TRUE(zipped);
  EXPECT_EQ(Json::parse(*zipped), expected);
  EXPECT_TRUE(console.waitForLine("Bonjour request 7: 123456"));
}

TEST_F(BonjourRequestTest, SingleAircraftHasNoAgeLimitAndUnknownAddressesGetNoAnswer) {
  auto app = connect();
  // One second past the age at which the lists drop an aircraft; the request for a single aircraft
  // must still find it.
  advanceKeepingAlive(*app, RECENT_AIRCRAFT_MS + 1000);
  app->send({6, 0x00, 0xAB, 0xCD});
  auto old = app->plainAnswer();
  ASSERT_TRUE(old);
  EXPECT_EQ(Json::parse(*old), documents({ON_GROUND}, true));

  app->send({6, 0xAB, 0xCD, 0xEF});
  // The line proves that the four bytes were read by themselves. If the next request were sent
  // earlier, one read could return 4 + 3 = 7 bytes and be taken for a single longer request.
  ASSERT_TRUE(console.waitForLine("Bonjour request 6: ABCDEF"));
  expectNothingBeforeTheNextAnswer(*app);
  EXPECT_EQ(table.getAirplane(0xABCDEF, DECODED_FEED_DF, false, false, std::nullopt), nullptr)
      << "the request must not create the aircraft";
}

TEST_F(BonjourRequestTest, RequestsOfOtherSizesOrCodesAreIgnoredSilently) {
  auto app = connect();
  // The lengths are given explicitly because a string built from the bare literal would end at its
  // first zero byte.
  const std::vector<std::string> ignored = {
      std::string("\x05\x12\x34\x56", 4),          // 4 bytes, not 6 or 7
      std::string("\x04\x00\x00\x04\x00\x00", 6),  // two 3-byte requests in one read
      std::string("\x04", 1),                      // 1 byte
      std::string("\x04\x00\x00\x00\x00", 5),      // 5 bytes
      std::string(8, '\x04'),                      // 8 bytes
  };
  for (const std::string& bytes : ignored) {
    console.clear();
    app->send(bytes);
    // An ignored request writes no line to wait for, so a fixed pause has to separate it from the
    // next one. Without it the single byte could join the three that follow and be read as a
    // 4-byte request.
    std::this_thread::sleep_for(READ_SETTLE);
    EXPECT_TRUE(console.lines().empty()) << console.text();
    expectNothingBeforeTheNextAnswer(*app);
  }
}

TEST_F(BonjourRequestTest, CloseRequestEndsTheConnectionWithoutAnAnswer) {
  // The second form carries an airport that the table knows, to show that closing does not select
  // it. Each round connects anew to the same running service.
  for (std::string request : {std::string("c\0\0", 3), std::string("c\0\0EHAM", 7)}) {
    auto app = connect();
    console.clear();
    app->send(request);
    EXPECT_TRUE(app->closedByService());
    // The app can see the socket close before the service has written its line, so the exact list
    // of lines is compared only after this wait.
    ASSERT_TRUE(console.waitForLine("Bonjour app disconnected"));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Bonjour request 99", "Bonjour app disconnected"}));
    EXPECT_EQ(table.selectedAirport(), nullptr);
  }
}

TEST_F(BonjourRequestTest, AirportRequestSelectsTheAirportAndEmptiesTheTable) {
  auto app = connect();
  app->send({0, 0, 0, 'E', 'H', 'A', 'M'});
  ASSERT_TRUE(console.waitForLine("Bonjour request 0"));
  // The table has just been emptied, so the airport request itself gets no answer. The information
  // answer that follows also proves that the request was handled to its end, which makes it
  // possible to inspect the table now.
  expectNothingBeforeTheNextAnswer(*app);
  ASSERT_NE(table.selectedAirport(), nullptr);
  EXPECT_EQ(table.selectedAirport()->icaoCode, "EHAM");
  EXPECT_EQ(table.size(), 0u);

  // Near Schiphol and far from it: the selected airport filters the lists from now on.
  add(0x4840D6, 35000, 52.1, 4.9);
  add(0x123456, 35000, 40.0, -74.0);
  // Selecting the airport that is already selected keeps the table: the aircraft added just above
  // is still there to be listed.
  app->send({0, 0, 0, 'E', 'H', 'A', 'M'});
  auto text = app->plainAnswer();
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text), documents({0x4840D6}));
}

TEST_F(BonjourRequestTest, EmptyTableGivesNoAnswerAndStaleAircraftTheEmptyArray) {
  // With a handler registered, codes 13 and 14 would have something to report even without
  // aircraft. The second half shows that an empty table still gives them no answer.
  table.addGeoEventHandler(std::make_shared<ZoneHandler>("north"));
  auto app = connect();
  // Exactly the age limit already counts as too old: the aircraft are still in the table, but no
  // list shows them.
  advanceKeepingAlive(*app, RECENT_AIRCRAFT_MS);
  for (int code : {0xFF, 4, 13, 14}) {
    app->send({code, 0, 0});
    auto stale = code == 4 || code == 14 ? app->gzipAnswer() : app->plainAnswer();
    ASSERT_TRUE(stale) << code;
    Json answer = Json::parse(*stale);
    if (code == 13 || code == 14) {
      EXPECT_EQ(answer[0].at("airplanes"), Json::array());
    } else {
      EXPECT_EQ(answer, Json::array()) << code;
    }
  }

  advanceKeepingAlive(*app, table.timeoutSeconds() * 1000);  // now expired: the next uncached list removes them
  for (int code : {0xFF, 4, 13, 14}) {
    console.clear();
    app->send({code, 0, 0});
    // The cast matches the signed byte in the log: 0xFF is written as -1.
    ASSERT_TRUE(console.waitForLine(fmt::format("Bonjour request {}", static_cast<std::int8_t>(code))));
    expectNothingBeforeTheNextAnswer(*app);
  }
  EXPECT_EQ(table.size(), 0u);
}

TEST_F(BonjourRequestTest, SilenceOfSixtySecondsClosesTheConnection) {
  auto app = connect();
  clock.advance(BonjourClientThread::IDLE_LIMIT_MS - 1);
  // The thread looks about every 100 ms, so it checks the clock several times during this pause
  // and must still keep the connection one millisecond before the limit.
  std::this_thread::sleep_for(READ_SETTLE);
  EXPECT_TRUE(app->silentFor(0ms));
  EXPECT_TRUE(output->hasClient());
  clock.advance(1);
  EXPECT_TRUE(app->closedByService());
  EXPECT_TRUE(console.waitForLine("Bonjour app disconnected"));
}

TEST_F(BonjourRequestTest, IgnoredBytesStillRenewTheLastReadTime) {
  auto app = connect();
  clock.advance(40000);
  app->send(std::string("\x04\x00\x00\x04\x00\x00", 6));
  // The bytes must be read while the clock stands at 40 s. If the clock moved on first, the read
  // could be stamped 70 s, and the last step below would leave just 30 s of silence.
  std::this_thread::sleep_for(READ_SETTLE);
  clock.advance(30000);  // 70 s since the connection, 30 s since the ignored bytes
  std::this_thread::sleep_for(READ_SETTLE);
  EXPECT_FALSE(console.waitForLine("Bonjour app disconnected", 0ms));
  // Now 60 s since the ignored bytes, which is the limit itself.
  clock.advance(30000);
  EXPECT_TRUE(app->closedByService());
  EXPECT_TRUE(console.waitForLine("Bonjour app disconnected"));
}

TEST_F(BonjourRequestTest, AnswerThatCannotBeWrittenIsReportedAndTheResetAppIsDisconnected) {
  start();
  // An app that sends a request and resets its connection at once: the request is still read,
  // the answer meets the reset.
  int raw = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The accept thread opens the listening socket, which may happen after Start() has returned.
  // Refused attempts are therefore repeated for about 250 × 20 ms = 5 s.
  for (int attempt = 0; ::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0; ++attempt) {
    ASSERT_LT(attempt, 250);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(console.waitForLine("Bonjour app connected"));
  ASSERT_EQ(::send(raw, "\xFF\0\0", 3, 0), 3);
  // Lingering switched on with a time of zero makes close() reset the connection instead of ending
  // it in the orderly way.
  linger reset{1, 0};
  ::setsockopt(raw, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(raw);

  ASSERT_TRUE(console.waitForLine("Bonjour request -1"));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::vector<std::string> lines;
  // Copies the lines outside the lambda, so that the search below runs over the same copy in which
  // the failure was found.
  auto failed = [&] {
    lines = console.lines();
    return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Can't send ", 0) == 0; });
  };
  while (!failed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(failed()) << console.text();
  auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Can't send ", 0) == 0; });
  // Which of the two errors the write reports depends on how far the reset has been processed by
  // then.
  EXPECT_TRUE(*line == "Can't send Broken pipe" || *line == "Can't send Connection reset by peer") << *line;

  // The app that reset its connection is gone: noticed at the next look, not by the idle rule.
  EXPECT_TRUE(console.waitForLine("Bonjour app disconnected"));
}

TEST_F(BonjourRequestTest, CachedListsComeFromTheCacheWithinTheInterval) {
  struct Case {
    const char* interval;
    std::int32_t newcomer;
    std::size_t growth;  // of the list 5 s after a newcomer arrived
  };
  // With interval 0 the list grows from 5 to 6 aircraft. With 10 s the second request comes after
  // 5 s and gets the stored list, so it stays at 6. The table lives through both rounds, hence a
  // different newcomer for each: one that was already in the table could not show growth.
  for (const Case& item : {Case{"0", 0x323456, 1}, Case{"10", 0x423456, 0}}) {
    SCOPED_TRACE(item.interval);
    // Stopped first: the stop waits out an accept time-out, and the new port must not sit free
    // that long.
    if (output) output->Stop();
    port = testing::freePort();
    start({{"cacheInterval", item.interval}});
    ASSERT_TRUE(console.waitForLine(fmt::format(
        "Bonjour service registered for /127.0.0.1 port {} with cacheInterval {} second(s)", port, item.interval)));
    auto app = connect();
    app->send({0xFF, 0, 0});
    auto before = app->plainAnswer();
    ASSERT_TRUE(before);
    add(item.newcomer, 30000, 52.0, 4.0);
    clock.advance(5000);
    app->send({0xFF, 0, 0});
    auto after = app->plainAnswer();
    ASSERT_TRUE(after);
    EXPECT_EQ(Json::parse(*after).size() - Json::parse(*before).size(), item.growth);
  }
}

}  // namespace
}  // namespace planemux
