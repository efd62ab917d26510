#pragma once

#include <curl/curl.h>

#include <atomic>
#include <string>

namespace planemux {

// Makes libcurl ready, once per process.
void initializeCurlOnce();

// What ends a transfer early besides libcurl's own time-outs.
struct TransferWatch {
  // No byte sent or received for this long, once the request is on its way; 0: no such limit.
  long silenceLimitMs = 0;
  // The whole transfer, connection and logout included, whatever the peer does; 0: no limit.
  long wholeLimitMs = 0;
  // Raised from another thread to abandon the transfer.
  const std::atomic<bool>* cancel = nullptr;
};

struct TransferOutcome {
  CURLcode code = CURLE_OK;
  // Set when the watch (or libcurl's multi layer) ended the transfer: why, in words fit for an
  // error message. Empty: libcurl's own error buffer tells.
  std::string endedBecause;
};

// Runs an easy handle to its end under the watch, on a multi handle of its own. The watch is
// looked at every 100 ms, and from libcurl's progress callback during the waits it makes within
// one step (such as an FTP server's last replies), so a cancel or an expired limit ends the
// transfer within about that time. The connection is closed when the transfer ends, never kept
// for another. Sets the handle's progress callback and its connection reuse; the caller sets the
// rest.
TransferOutcome performWatched(CURL* handle, const TransferWatch& watch);

}  // namespace planemux
