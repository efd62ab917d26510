/*
 * Sends one JSON body as an HTTP POST and turns the outcome into one console line and an optional
 * reply. The request is assembled first, with headers, credentials, timeouts and the caller's
 * connection settings, and then handed to the client. A reply below status 400 is rewritten line
 * by line before it is returned; a higher status is raised as an exception, so it takes the same
 * path as a failed transfer.
 */
#include "controllers/HttpPost.h"

#include <fmt/format.h>

#include <string_view>

#include "support/Base64.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {
namespace {

// Applies to connecting and to reading separately, so a whole post may take longer than five
// seconds.
constexpr long POST_TIMEOUT_MS = 5000;

// Each line of the reply (ended by "\n", "\r\n" or a lone "\r", or by the end) followed by "\r".
std::string replyLines(std::string_view reply) {
  // The extra character covers a last line without an ending: "a\nb" has 3 characters and becomes
  // "a\rb\r" with 4. An empty reply stays empty and gets no carriage return.
  std::string text;
  text.reserve(reply.size() + 1);
  while (!reply.empty()) {
    const std::size_t end = reply.find_first_of("\r\n");
    text.append(reply.substr(0, end));
    text.push_back('\r');
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    // A "\r\n" pair is skipped as one line end; otherwise its "\n" would start the next round as
    // an extra blank line.
    if (reply[end] == '\r' && next < reply.size() && reply[next] == '\n') ++next;
    reply.remove_prefix(next);
  }
  return text;
}

HttpRequest postRequest(const std::optional<HttpHeaders>& headers, const std::optional<std::string>& user,
                        const std::optional<std::string>& password, const std::string& url, const std::string& body,
                        const PostConnection& connection) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = body;
  request.headers.emplace_back("Content-Type", "application/json");
  // Appended, not merged: a caller's header with a name also set here appears twice in the list.
  if (headers) request.headers.insert(request.headers.end(), headers->begin(), headers->end());
  if (user && !user->empty() && password && !password->empty()) {
    request.headers.emplace_back("Authorization", basicAuthorization(*user, *password));
  }
  request.headers.emplace_back("Content-Length", std::to_string(body.size()));
  request.headers.emplace_back("Content-Language", "en-US");
  request.connectTimeoutMs = POST_TIMEOUT_MS;
  request.readTimeoutMs = POST_TIMEOUT_MS;
  request.trustedCertificatesPem = connection.trustedCertificatesPem;
  request.pinnedPublicKey = connection.pinnedPublicKey;
  request.cancel = connection.cancel;
  return request;
}

}  // namespace

std::optional<std::string> executePost(HttpClient& client, const std::string& name,
                                       const std::optional<HttpHeaders>& headers,
                                       const std::optional<std::string>& user,
                                       const std::optional<std::string>& password, const std::string& url,
                                       const std::string& body, const PostConnection& connection) {
  const std::string prefix = fmt::format("{} POST Content-Length={} : ", name, body.size());
  try {
    const HttpResponse response = client.perform(postRequest(headers, user, password, url, body, connection));
    if (response.status >= 400) {
      throw HttpError(HttpError::Stage::TRANSFER,
                      fmt::format("Server returned HTTP response code: {}", response.status));
    }
    std::string reply = replyLines(response.body);
    Console::line(prefix + "OK");
    return reply;
  } catch (const HttpError& error) {
    reportError(error);
    // A failure at the URL stage is reported without the content length.
    Console::line((error.stage() == HttpError::Stage::URL ? name + " POST : " : prefix) + "ERROR");
  } catch (...) {
    reportCurrentError();
    Console::line(prefix + "ERROR");
  }
  return std::nullopt;
}

}  // namespace planemux
