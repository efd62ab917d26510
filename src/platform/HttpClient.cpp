/*
 * Performs one HTTP or HTTPS request per call on a fresh libcurl handle. perform() checks the URL,
 * builds the header list, sets the options and lets performWatched() run the transfer, during
 * which collectBody() gathers the reply in a Transfer on perform()'s stack. Failures up to that
 * point are HttpErrors of stage URL, later ones of stage TRANSFER. The handle, the header list and
 * the parsed URL are freed by their deleters, also when an exception is thrown.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>

#include "platform/CurlTransfer.h"

namespace planemux {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Shared between perform() and collectBody(). The body does not grow beyond maxBodyBytes; tooLarge
// records that a chunk was turned away for that reason.
struct Transfer {
  std::string body;
  std::size_t maxBodyBytes = 0;
  bool tooLarge = false;
};

// libcurl calls this for each piece of the body, and a return value other than the bytes offered
// aborts the transfer. With a limit of 100 and 60 held, a piece of 40 is taken and one of 41
// returns 0. The flag lets perform() name the cause instead of a general write error.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.maxBodyBytes) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Only absolute http and https URLs with a host are taken.
void checkUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw HttpError(HttpError::Stage::URL, "Out of memory");
  // Without flags no scheme is guessed, so "example.org/x" is malformed here.
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    throw HttpError(HttpError::Stage::URL, std::string("Malformed URL: ") + curl_url_strerror(code));
  }
  char* scheme = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  const std::string schemeText = scheme ? scheme : "";
  curl_free(scheme);
  // Catches schemes that libcurl parses but this client does not take, such as "ftp".
  if (schemeText != "http" && schemeText != "https") {
    throw HttpError(HttpError::Stage::URL, "Unsupported protocol: " + schemeText);
  }
}

// curl_easy_setopt is variadic and converts nothing, so the value must already have the type the
// option expects: numbers are passed as long (1L, not 1) or curl_off_t.
template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value) {
  if (const CURLcode code = curl_easy_setopt(handle, option, value); code != CURLE_OK) {
    throw HttpError(HttpError::Stage::URL, curl_easy_strerror(code));
  }
}

}  // namespace

HttpResponse CurlHttpClient::perform(const HttpRequest& request) {
  initializeCurlOnce();
  checkUrl(request.url);
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) throw HttpError(HttpError::Stage::URL, "Cannot create an HTTP connection");
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  // Appending to a list that exists returns the same head again. The old pointer is therefore
  // released before reset(), which would otherwise free the list it is about to hold. When
  // appending fails, `headers` still owns the old list.
  auto addHeader = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) throw HttpError(HttpError::Stage::URL, "Out of memory");
    headers.release();
    headers.reset(grown);
  };
  // For libcurl "Name:" means removing a header, while "Name;" sends it with an empty value. So
  // X-Note with no value is passed as "X-Note;".
  for (const auto& [name, value] : request.headers) addHeader(value.empty() ? name + ";" : name + ": " + value);
  // curl would otherwise add headers of its own to a POST body.
  addHeader("Expect:");
  if (request.method != "GET") {
    bool hasType = false;
    // Header names compare without regard to case, so a caller's "content-type" counts too.
    for (const auto& header : request.headers) hasType = hasType || curl_strequal(header.first.c_str(), "Content-Type");
    // With nothing after the colon, this keeps libcurl from declaring the body to be form data.
    if (!hasType) addHeader("Content-Type:");
  }

  Transfer transfer;
  transfer.maxBodyBytes = request.maxBodyBytes;

  setOption(h, CURLOPT_URL, request.url.c_str());
  setOption(h, CURLOPT_NOSIGNAL, 1L);
  setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is answered, not followed: curl would send the caller's headers (API keys
  // among them) to whatever host the redirect names.
  setOption(h, CURLOPT_FOLLOWLOCATION, 0L);
  setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
  setOption(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  setOption(h, CURLOPT_HTTPHEADER, headers.get());
  setOption(h, CURLOPT_WRITEFUNCTION, collectBody);
  setOption(h, CURLOPT_WRITEDATA, &transfer);
  if (request.method == "GET") {
    setOption(h, CURLOPT_HTTPGET, 1L);
  } else {
    // Replaces just the method's word; the POSTFIELDS option is what makes libcurl send a body.
    setOption(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // libcurl keeps this pointer without copying, so request.body must stay unchanged until the
    // transfer ends. The explicit size lets the body contain zero bytes.
    setOption(h, CURLOPT_POSTFIELDS, request.body.data());
    setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }
  curl_blob trust{};
  if (!request.trustedCertificatesPem.empty()) {
    trust.data = const_cast<char*>(request.trustedCertificatesPem.data());
    trust.len = request.trustedCertificatesPem.size();
    trust.flags = CURL_BLOB_COPY;
    setOption(h, CURLOPT_CAINFO_BLOB, &trust);
  }
  // The pin is checked on top of the chain and host name, which stay verified.
  if (!request.pinnedPublicKey.empty()) setOption(h, CURLOPT_PINNEDPUBLICKEY, request.pinnedPublicKey.c_str());

  // Starts out empty, so that its first character tells below whether libcurl left a description;
  // otherwise the general text for the code is used.
  char errorText[CURL_ERROR_SIZE] = {};
  setOption(h, CURLOPT_ERRORBUFFER, errorText);
  // libcurl's low-speed check cannot serve as the read time-out: it averages over a window that
  // still holds the body just sent, so a late reply would pass.
  if (const TransferOutcome outcome = performWatched(h, {request.readTimeoutMs, 0, request.cancel});
      outcome.code != CURLE_OK) {
    // The most specific cause goes first: the size limit, then the reason performWatched() gives
    // for ending the transfer, then libcurl's own text.
    if (transfer.tooLarge) throw HttpError(HttpError::Stage::TRANSFER, "Reply body too large");
    if (!outcome.endedBecause.empty()) throw HttpError(HttpError::Stage::TRANSFER, outcome.endedBecause);
    throw HttpError(HttpError::Stage::TRANSFER, errorText[0] ? errorText : curl_easy_strerror(outcome.code));
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

HttpClient& systemHttpClient() {
  // Built on the first call, which C++ makes safe across threads. The client has no fields, so
  // concurrent callers share nothing through it.
  static CurlHttpClient client;
  return client;
}

}  // namespace planemux
