/*
 * Turns a web request for a station into an FTP fetch and a plain-text answer. handle takes the
 * code from the query, checks it, and lets body fetch the report and choose the text. Failures are
 * answered as text too: a refused login gives status 401, the other outcomes keep 200.
 */
#include "outputs/MetarHandler.h"

#include <exception>

#include "outputs/QueryMap.h"
#include "platform/FtpClient.h"
#include "support/ErrorReport.h"

namespace planemux {

namespace {

HttpServerResponse textAnswer(int status, std::string body) {
  return HttpServerResponse{status, {{"Content-Type", "text/plain"}}, std::move(body)};
}

// body puts the code into a file path, so slashes, dots and line breaks must not pass. An empty
// code does pass.
bool isStationCode(const std::string& code) {
  for (const char c : code) {
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

std::string toUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// LF becomes CR LF, and the report ends with one more CR LF.
std::string withNetworkLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (const char c : text) {
    // "A\nB\n" leaves as "A\r\nB\r\n\r\n". The text is expected with bare LF; a CR already before
    // it would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + "\r\n";
}

}  // namespace

MetarHandler::MetarHandler(FtpClient& ftp, std::string server, std::uint16_t port, const std::atomic<bool>* cancel)
    : ftp_(ftp), server_(std::move(server)), port_(port), cancel_(cancel) {}

HttpServerResponse MetarHandler::handle(const HttpServerRequest& request) const {
  std::optional<std::map<std::string, std::string>> query;
  try {
    query = queryToMap(request.target);
  } catch (const std::exception& error) {
    reportError(error);
  }
  if (!query || !query->count("icao")) return textAnswer(200, "Not found\r\n");
  const std::string& code = query->at("icao");
  if (!isStationCode(code)) return textAnswer(200, "METAR not found\r\n");
  int status = 200;
  // Kept as a statement of its own because body sets status: inside the textAnswer call the old
  // status could be read first.
  std::string text = body(code, status);
  return textAnswer(status, std::move(text));
}

std::string MetarHandler::body(const std::string& code, int& status) const {
  try {
    // The code "eddf" asks for /data/observations/metar/stations/EDDF.TXT.
    const FtpRetrieval retrieval =
        ftp_.retrieveText(server_, port_, STATIONS_DIRECTORY + toUpper(code) + ".TXT", cancel_);
    switch (retrieval.outcome) {
      case FtpRetrieval::Outcome::LOGIN_REFUSED: status = 401; return "Failed to connect\r\n";
      case FtpRetrieval::Outcome::NO_FILE: return "METAR not found\r\n";
      case FtpRetrieval::Outcome::RETRIEVED: return withNetworkLineEnds(retrieval.text);
    }
  } catch (const std::exception& error) {
    reportError(error);
    return std::string("Error") + error.what() + "\r\n";
  }
  return "METAR not found\r\n";
}

}  // namespace planemux
