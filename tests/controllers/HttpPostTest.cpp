/*
 * Posts JSON bodies through executePost and checks what the server receives, what the caller gets
 * back and what the console shows. Most tests send through a real CurlHttpClient to a local
 * HttpPeer, which answers from a JSON map of paths and hands back the requests it received. Where
 * the settings of a request matter more than the exchange, a RecordingHttpClient takes the
 * client's place. The console capture lasts for a whole test, so loops that match exact lines
 * clear it on every pass.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>

#include "controllers/AirplaneController.h"
#include "controllers/HttpPost.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/HttpPeer.h"
#include "helpers/ManualClock.h"
#include "helpers/RecordingHttpClient.h"
#include "support/Json.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpPeer;
using testing::makeTestCertificate;
using ::testing::Not;
using testing::RecordedRequest;
using testing::TempDirectory;

// Serves both as the filter in ownHeaderOrder and as the expected result, so the order here is the
// order the request must have, with the caller's own X- headers between the content type and the
// authorization.
const std::vector<std::string> POST_HEADERS{"Content-Type",  "X-One",          "X-Two",
                                            "Authorization", "Content-Length", "Content-Language"};

// The names of the headers this helper sets, in the order the peer read them.
std::vector<std::string> ownHeaderOrder(const RecordedRequest& request) {
  std::vector<std::string> order;
  for (const auto& header : request.headers) {
    // The match is case-sensitive and keeps duplicates. Headers outside the list, such as Host,
    // drop out, while a listed one that is sent twice or spelled in another case makes the result
    // differ from POST_HEADERS.
    if (std::find(POST_HEADERS.begin(), POST_HEADERS.end(), header.first) != POST_HEADERS.end()) {
      order.push_back(header.first);
    }
  }
  return order;
}

// The "sha256//..." pin of a certificate's public key.
std::string publicKeyPin(const std::string& certificateFile) {
  // The digest covers the DER form of the public key alone, not the whole certificate, because
  // that is what libcurl compares with a pin. Its 32 bytes become 44 Base64 characters.
  const std::string command = "openssl x509 -pubkey -noout -in " + certificateFile +
                              " | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64";
  // A unique_ptr does not run its deleter on a null pointer, so pclose is called only if popen
  // gave a stream.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char line[256] = {};
  if (!pipe || !std::fgets(line, sizeof line, pipe.get())) return "";
  // fgets keeps the line end that base64 writes. Left in place it would become part of the pin,
  // which then could not match.
  std::string pin(line);
  while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
  return "sha256//" + pin;
}

// GoogleTest builds a new fixture for each test, so neither the client nor the captured lines
// carry over from one test to the next. Within a test, calls through post() share one client,
// which the last row of the HTTPS test relies on.
class HttpPostTest : public ::testing::Test {
 protected:
  // Fixes the label to "push" and passes no extra headers, which is why the expected console lines
  // of its callers start with that word.
  std::optional<std::string> post(const std::string& url, const std::string& body,
                                  const std::optional<std::string>& user = std::nullopt,
                                  const std::optional<std::string>& password = std::nullopt,
                                  const PostConnection& connection = {}) {
    return executePost(client, "push", std::nullopt, user, password, url, body, connection);
  }

  CurlHttpClient client;
  ConsoleCapture console;
};

TEST_F(HttpPostTest, SendsTheBodyWithItsHeadersInOrderAndAnswersTheReply) {
  HttpPeer peer(R"({"/in": {"body": "done"}})");
  const std::string body = R"({"a":1})";
  // The body {"a":1} is 7 bytes long, which gives the 7 in both the Content-Length header and the
  // console line. The reply "done" has no line end of its own, yet comes back as "done\r".
  const auto reply = executePost(client, "push", HttpHeaders{{"X-One", "1"}, {"X-Two", "2"}}, "user", "pass",
                                 peer.baseUrl() + "/in", body);
  EXPECT_EQ(reply, "done\r");
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->target, "/in");
  EXPECT_EQ(seen->body, body);
  EXPECT_EQ(ownHeaderOrder(*seen), POST_HEADERS);
  EXPECT_EQ(seen->header("Content-Type"), "application/json");
  EXPECT_EQ(seen->header("Authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(seen->header("Content-Length"), "7");
  EXPECT_EQ(seen->header("Content-Language"), "en-US");
  EXPECT_THAT(console.lines(), ElementsAre("push POST Content-Length=7 : OK"));
}

struct ExchangeCase {
  const char* name;
  std::string body;
  std::string reply;
  std::string answer;  // what executePost returns
  std::string line;    // its console line
};
// GoogleTest finds this overload through the argument's type when it prints a parameter. Without
// it a failure would show the struct as raw bytes.
void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

class HttpPostExchangeTest : public HttpPostTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(HttpPostExchangeTest, CountsTheBodyBytesAndEndsEachReplyLineWithACarriageReturn) {
  const ExchangeCase& c = GetParam();
  // dump() escapes control characters, so the \r and \n of a reply stay part of the JSON string
  // instead of breaking the text.
  HttpPeer peer(Json{{"/", {{"body", c.reply}}}}.dump());
  EXPECT_EQ(post(peer.baseUrl() + "/", c.body), c.answer);
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->body, c.body);
  EXPECT_EQ(seen->header("Content-Length"), std::to_string(c.body.size()));
  EXPECT_THAT(console.lines(), ElementsAre(c.line));
}

// A reply is split into lines at \n, \r\n or \r, and each line is given back with one \r. So
// "a\nb\n" becomes "a\rb\r", as the last line feed ends b and opens no third line, while "a\n\nb"
// keeps its empty line as "a\r\rb\r". An empty reply has no lines and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, HttpPostExchangeTest,
    ::testing::Values(
        ExchangeCase{"EmptyBodyAndEmptyReply", "", "", "", "push POST Content-Length=0 : OK"},
        // 5 characters, 8 bytes: the umlaut takes two, the aeroplane three.
        ExchangeCase{"Utf8BytesCounted", "J\xc3\xbcrg\xe2\x9c\x88", "ok", "ok\r", "push POST Content-Length=8 : OK"},
        ExchangeCase{"LineFeeds", "{}", "a\nb\n", "a\rb\r", "push POST Content-Length=2 : OK"},
        ExchangeCase{"CarriageReturnLineFeeds", "{}", "a\r\nb", "a\rb\r", "push POST Content-Length=2 : OK"},
        ExchangeCase{"LoneCarriageReturns", "{}", "a\rb\r", "a\rb\r", "push POST Content-Length=2 : OK"},
        ExchangeCase{"EmptyLineKept", "{}", "a\n\nb", "a\r\rb\r", "push POST Content-Length=2 : OK"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(HttpPostTest, AuthorizationOnlyWithANonEmptyUserAndPassword) {
  struct Case {
    std::optional<std::string> user;
    std::optional<std::string> password;
    bool sent;
  };
  // The complete pair comes first, then pairs with one half empty or absent, and last no
  // credentials at all. An empty string counts the same as a missing value.
  const Case cases[] = {{"user", "pass", true}, {"user", "", false},           {"user", std::nullopt, false},
                        {"", "pass", false},    {std::nullopt, "pass", false}, {std::nullopt, std::nullopt, false}};
  HttpPeer peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.value_or("(none)") + " / " + c.password.value_or("(none)"));
    // Checks that there is an answer, not that it has text, since an optional that holds an empty
    // string is still true.
    EXPECT_TRUE(post(peer.baseUrl() + "/", "{}", c.user, c.password));
    const auto seen = peer.nextRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->header("Authorization").has_value(), c.sent);
  }
}

TEST_F(HttpPostTest, AStatusFrom400UpIsAFailureThatShowsNoSecret) {
  struct Case {
    int status;
    bool ok;
  };
  // 399 and 400 lie on either side of the limit. The first still yields a value; the second yields
  // none, although its reply has a body.
  HttpPeer peer(R"({"/200": {"status": 200}, "/399": {"status": 399}, "/400": {"status": 400, "body": "bad"},
                   "/500": {"status": 500, "body": "broken"}})");
  for (const Case c : {Case{200, true}, Case{399, true}, Case{400, false}, Case{500, false}}) {
    SCOPED_TRACE(c.status);
    console.clear();
    ::testing::internal::CaptureStderr();
    const auto reply = post(peer.baseUrl() + "/" + std::to_string(c.status), "{}", "user", "s3cret");
    // Ends the capture begun in this pass. GoogleTest allows one stderr capture at a time, so it
    // has to be collected before the next pass starts another.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.has_value(), c.ok);
    EXPECT_THAT(console.lines(), ElementsAre(std::string("push POST Content-Length=2 : ") + (c.ok ? "OK" : "ERROR")));
    if (!c.ok) {
      EXPECT_THAT(errors, HasSubstr("Server returned HTTP response code: " + std::to_string(c.status)));
    }
    // The password is looked for as plain text and then in the Base64 form it takes in the
    // Authorization header, since either would reveal it.
    EXPECT_THAT(errors + console.text(), Not(HasSubstr("s3cret")));
    EXPECT_THAT(errors + console.text(), Not(HasSubstr("dXNlcjpzM2NyZXQ=")));  // user:s3cret in Base64
  }
}

TEST_F(HttpPostTest, AnUnusableUrlGivesTheShortPrefix) {
  // The third entry lacks a scheme, the fourth has one that is not HTTP, and the last has no host.
  // Such a call fails with no byte count in its console line, unlike the refused connection in the
  // next test.
  for (const char* url : {"", "not a url", "127.0.0.1/push", "ftp://127.0.0.1/push", "http://"}) {
    SCOPED_TRACE(url);
    console.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(post(url, "{}"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(::testing::IsEmpty()));
    EXPECT_THAT(console.lines(), ElementsAre("push POST : ERROR"));
  }
}

TEST_F(HttpPostTest, ARefusedConnectionFailsAfterThePrefixWithTheCount) {
  ::testing::internal::CaptureStderr();
  // This URL is well formed, so the console line has its Content-Length although the connection
  // fails. The test needs a port on which nothing listens.
  EXPECT_FALSE(post("http://127.0.0.1:" + std::to_string(testing::freePort()) + "/push", "{}"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(console.lines(), ElementsAre("push POST Content-Length=2 : ERROR"));
}

TEST_F(HttpPostTest, HttpsTrustsWhatTheCallerSuppliesAndChecksTheHostName) {
  TempDirectory directory;
  TempDirectory otherDirectory;
  const auto certificate = makeTestCertificate(directory);
  const auto otherHost = makeTestCertificate(otherDirectory, "other.example");
  HttpPeer peer(R"({"/": {"body": "secure"}})", &certificate);
  HttpPeer otherPeer("{}", &otherHost);
  const std::string pin = publicKeyPin(certificate.certificateFile);
  // "sha256//" alone is 8 characters, so this stops the test both when the command gave no output
  // and when the pin has nothing after its prefix.
  ASSERT_TRUE(pin.size() > 8);
  struct Case {
    const char* what;
    std::string url;
    PostConnection connection;
    bool ok;
  };
  // The order of the rows matters. The last repeats the first after calls that succeeded on the
  // same client, so it would pass wrongly if trust were kept between calls. The row with the other
  // host trusts that peer's own certificate, which leaves the name as the reason for refusing it.
  const Case cases[] = {
      {"the system store does not know the certificate", peer.baseUrl() + "/", {}, false},
      {"the certificate trusted for this call", peer.baseUrl() + "/", {certificate.pem, "", nullptr}, true},
      {"trusted and its pin matching", peer.baseUrl() + "/", {certificate.pem, pin, nullptr}, true},
      {"trusted but another pin",
       peer.baseUrl() + "/",
       {certificate.pem, "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", nullptr},
       false},
      {"trusted, for another host name", otherPeer.baseUrl() + "/", {otherHost.pem, "", nullptr}, false},
      {"trust of the earlier calls does not stay", peer.baseUrl() + "/", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(post(c.url, "{}", std::nullopt, std::nullopt, c.connection).has_value(), c.ok);
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(console.lines(), ElementsAre(std::string("push POST Content-Length=2 : ") + (c.ok ? "OK" : "ERROR")));
  }
}

TEST_F(HttpPostTest, EachCallHasFiveSecondTimeOutsAndOnlyTheTrustItIsGiven) {
  testing::RecordingHttpClient recording;
  std::atomic<bool> cancel{false};
  executePost(recording, "push", std::nullopt, std::nullopt, std::nullopt, "https://127.0.0.1/", "{}",
              PostConnection{"PEM", "sha256//pin", &cancel});
  // Leaves out the connection argument, so the second request shows the defaults and also that
  // nothing of the first call stays behind.
  executePost(recording, "push", std::nullopt, std::nullopt, std::nullopt, "https://127.0.0.1/", "{}");
  const auto requests = recording.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const HttpRequest& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.connectTimeoutMs, 5000);
    EXPECT_EQ(request.readTimeoutMs, 5000);
  }
  EXPECT_EQ(requests[0].trustedCertificatesPem, "PEM");
  EXPECT_EQ(requests[0].pinnedPublicKey, "sha256//pin");
  // Compares addresses, because the request has to point at the caller's own flag. A copy would
  // not see a cancel that is set later.
  EXPECT_EQ(requests[0].cancel, &cancel);
  EXPECT_EQ(requests[1].trustedCertificatesPem, "");
  EXPECT_EQ(requests[1].pinnedPublicKey, "");
  EXPECT_EQ(requests[1].cancel, nullptr);
}

TEST_F(HttpPostTest, TheAircraftTableOffersTheSameOperation) {
  testing::ManualClock clock;
  StatManager stats(clock);
  AirplaneController table(clock, stats, "", "");
  HttpPeer peer(R"({"/": {"body": "a\nb"}})");
  // Drops whatever was printed while the table was built, so that the exact match below sees the
  // line of the post alone.
  console.clear();
  EXPECT_EQ(table.executePost(client, "table", HttpHeaders{{"X-One", "1"}}, std::nullopt, std::nullopt,
                              peer.baseUrl() + "/", "{}", {}),
            "a\rb\r");
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->header("X-One"), "1");
  EXPECT_THAT(console.lines(), ElementsAre("table POST Content-Length=2 : OK"));
}

TEST_F(HttpPostTest, TheAircraftTablePostsOnTheCallersClientWithTheCallersTrust) {
  testing::ManualClock clock;
  StatManager stats(clock);
  AirplaneController table(clock, stats, "", "");
  // The table has to post through the client it is handed. If it used another one, requests()
  // would come back empty and the size check would stop the test.
  testing::RecordingHttpClient recording;
  recording.setReply(200, "done");
  std::atomic<bool> cancel{false};
  console.clear();
  EXPECT_EQ(table.executePost(recording, "clock", std::nullopt, "user", "pass", "https://127.0.0.1/app", "{}",
                              PostConnection{"PEM", "sha256//pin", &cancel}),
            "done\r");
  const auto requests = recording.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "https://127.0.0.1/app");
  EXPECT_EQ(requests[0].trustedCertificatesPem, "PEM");
  EXPECT_EQ(requests[0].pinnedPublicKey, "sha256//pin");
  EXPECT_EQ(requests[0].cancel, &cancel);
  // Looks for one header among the others, as the request also carries headers that this test does
  // not check.
  EXPECT_THAT(requests[0].headers,
              ::testing::Contains(std::pair<std::string, std::string>{"Authorization", "Basic dXNlcjpwYXNz"}));
  EXPECT_THAT(console.lines(), ElementsAre("clock POST Content-Length=2 : OK"));
}

}  // namespace
}  // namespace planemux
