#include "platform/FtpClient.h"

#include <curl/curl.h>

#include <memory>

#include "platform/CurlTransfer.h"

namespace planemux {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// A station file is a few hundred bytes; anything past this is not a METAR file.
constexpr std::size_t MAX_FILE_BYTES = 1u << 20;

struct Download {
  std::string bytes;
  bool tooLarge = false;
};

// Returning less than was offered makes libcurl abort the transfer; the flag lets the caller tell
// this case from other write errors.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
  auto& download = *static_cast<Download*>(context);
  const std::size_t length = size * count;
  if (download.bytes.size() + length > MAX_FILE_BYTES) {
    download.tooLarge = true;
    return 0;
  }
  download.bytes.append(data, length);
  return length;
}

// ASCII type sends network line ends (CR LF); the file's lines end in LF.
std::string toLineFeeds(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Drops a CR only before an LF: "a\r\nb" becomes "a\nb", while a lone CR stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// Each path segment percent-encoded, so that nothing in it reaches the server as a command.
std::string encodePath(CURL* handle, const std::string& absolutePath) {
  std::string encoded = "%2F";  // the leading slash: from the root, not the login directory
  // Starts behind the leading slash, which the path must have: "/data/x y.TXT" becomes
  // "%2Fdata/x%20y.TXT".
  std::size_t start = 1;
  while (start <= absolutePath.size()) {
    std::size_t end = absolutePath.find('/', start);
    if (end == std::string::npos) end = absolutePath.size();
    const std::string segment = absolutePath.substr(start, end - start);
    char* escaped = curl_easy_escape(handle, segment.c_str(), static_cast<int>(segment.size()));
    if (!escaped) throw FtpError("Out of memory");
    encoded += escaped;
    curl_free(escaped);
    if (end < absolutePath.size()) encoded += '/';
    start = end + 1;
  }
  return encoded;
}

}  // namespace

FtpRetrieval CurlFtpClient::retrieveText(const std::string& host, std::uint16_t port, const std::string& absolutePath,
                                         const std::atomic<bool>* cancel) {
  initializeCurlOnce();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) throw FtpError("Cannot create an FTP connection");
  CURL* h = handle.get();
  const std::string url = "ftp://" + host + ":" + std::to_string(port) + "/" + encodePath(h, absolutePath);
  Download download;
  char errorText[CURL_ERROR_SIZE] = {};
  const long seconds = (stepTimeoutMs_ + 999) / 1000;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERPWD, "anonymous:");
  curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, stepTimeoutMs_);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, stepTimeoutMs_);
  // Also bounds the waits libcurl makes on its own within a step (the reply after the data).
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, wholeLimitMs_);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  const TransferOutcome outcome = performWatched(h, {0, wholeLimitMs_, cancel});
  switch (outcome.code) {
    case CURLE_OK: return {FtpRetrieval::Outcome::RETRIEVED, toLineFeeds(download.bytes)};
    case CURLE_LOGIN_DENIED: return {FtpRetrieval::Outcome::LOGIN_REFUSED, ""};
    case CURLE_REMOTE_FILE_NOT_FOUND: return {FtpRetrieval::Outcome::NO_FILE, ""};
    default:
      if (download.tooLarge) throw FtpError("File too large");
      if (!outcome.endedBecause.empty()) throw FtpError(outcome.endedBecause);
      throw FtpError(errorText[0] ? errorText : curl_easy_strerror(outcome.code));
  }
}

// Created on the first call and then shared; retrieveText makes its own handle for each download.
FtpClient& systemFtpClient() {
  static CurlFtpClient client;
  return client;
}

}  // namespace planemux
