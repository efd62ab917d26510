/*
 * Runs a Python HTTP or HTTPS server as a child process and reads its output to learn what a
 * client sent. The constructor waits for the line naming the port, which baseUrl() then needs;
 * nextRequest() takes a later line, a JSON record, and turns it into a RecordedRequest. For HTTPS,
 * makeTestCertificate() has to run first, since the peer gets the paths of its files on the
 * command line.
 */
#include "helpers/HttpPeer.h"

#include <strings.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>

namespace planemux::testing {

namespace {

std::vector<std::string> peerCommand(const std::string& routesJson, const TestCertificate* certificate,
                                     std::uint16_t port) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(PLANEMUX_TEST_PEERS_DIR) + "/http_peer.py",
                                "--routes",         routesJson,
                                "--port",           std::to_string(port)};
  if (certificate) {
    argv.insert(argv.end(), {"--cert", certificate->certificateFile, "--key", certificate->keyFile});
  }
  return argv;
}

// Collects six bits per character and emits a byte once eight are there. "TWE=" gives 19, 22 and
// 4: after two characters 12 bits yield 77 ('M'), after the third 10 bits yield 97 ('a'), and the
// two left over are dropped. Characters outside the alphabet, '=' among them, are skipped.
std::string decodeBase64(const std::string& text) {
  static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const std::size_t index = ALPHABET.find(c);
    if (index == std::string::npos) continue;
    value = value << 6 | unsigned(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((value >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

TestCertificate makeTestCertificate(const TempDirectory& directory, const std::string& hostName) {
  TestCertificate certificate{directory.file("cert.pem"), directory.file("key.pem"), ""};
  const std::string names = hostName.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + hostName;
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=planemux-test -addext "
      "subjectAltName=" +
      names + " -keyout " + certificate.keyFile + " -out " + certificate.certificateFile + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  certificate.pem = directory.read("cert.pem");
  return certificate;
}

HttpPeer::HttpPeer(const std::string& routesJson, const TestCertificate* certificate, std::uint16_t port)
    : process_(peerCommand(routesJson, certificate, port)), tls_(certificate != nullptr) {
  const std::optional<std::string> line = process_.waitForLine("PORT ", std::chrono::seconds(20));
  if (!line) throw std::runtime_error("the HTTP peer did not start");
  // The number follows the five characters of "PORT "; with port 0 requested, this line is how the
  // chosen port becomes known.
  port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
}

std::string HttpPeer::baseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::optional<RecordedRequest> HttpPeer::nextRequest(std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = process_.readLine(timeout);
  if (!line) return std::nullopt;
  const nlohmann::json record = nlohmann::json::parse(*line);
  RecordedRequest request;
  request.method = record.at("method").get<std::string>();
  request.target = record.at("target").get<std::string>();
  for (const auto& header : record.at("headers")) {
    request.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
  }
  // The body travels as base64 so that arbitrary bytes fit in a line of JSON.
  request.body = decodeBase64(record.at("body").get<std::string>());
  return request;
}

}  // namespace planemux::testing
