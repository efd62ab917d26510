#include "platform/CurlTransfer.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <tuple>

namespace planemux {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often the loop looks at the watch while libcurl has nothing to do.
constexpr int LOOK_INTERVAL_MS = 100;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Keeps the watch's verdict for one transfer. Used on the transferring thread only.
class Watcher {
 public:
  Watcher(CURL* handle, const TransferWatch& watch)
      : handle_(handle), watch_(watch), start_(SteadyClock::now()), lastMove_(start_) {}

  // Why the transfer must end now; empty while it may go on.
  const std::string& verdict() {
    if (!reason_.empty()) return reason_;
    const SteadyClock::time_point now = SteadyClock::now();
    if (watch_.cancel && watch_.cancel->load(std::memory_order_acquire)) {
      reason_ = "Transfer cancelled";
    } else if (watch_.wholeLimitMs > 0 && now - start_ >= std::chrono::milliseconds(watch_.wholeLimitMs)) {
      reason_ = fmt::format("Transfer took longer than {} ms", watch_.wholeLimitMs);
    } else if (watch_.silenceLimitMs > 0 && silentFor(now) >= std::chrono::milliseconds(watch_.silenceLimitMs)) {
      reason_ = "Read timed out";
    }
    return reason_;
  }

 private:
  // How long nothing has moved since the request went on its way; zero while still connecting,
  // where the connect time-out rules.
  SteadyClock::duration silentFor(SteadyClock::time_point now) {
    curl_off_t pretransfer = 0;
    curl_off_t sent = 0;
    curl_off_t received = 0;
    long headerBytes = 0;
    curl_easy_getinfo(handle_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0) return SteadyClock::duration::zero();
    curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(handle_, CURLINFO_HEADER_SIZE, &headerBytes);
    const auto moved = std::make_tuple(true, sent, received, headerBytes);
    if (moved != lastMoved_) {
      lastMoved_ = moved;
      lastMove_ = now;
    }
    return now - lastMove_;
  }

  CURL* handle_;
  const TransferWatch& watch_;
  const SteadyClock::time_point start_;
  // (request on its way, bytes sent, body bytes received, header bytes received) when last seen.
  std::tuple<bool, curl_off_t, curl_off_t, long> lastMoved_{false, 0, 0, 0};
  SteadyClock::time_point lastMove_;
  std::string reason_;
};

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Watcher*>(context)->verdict().empty() ? 0 : 1;
}

TransferOutcome multiFailure(CURLMcode code) {
  return {code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT, curl_multi_strerror(code)};
}

TransferOutcome runToEnd(CURLM* multi, Watcher& watcher) {
  for (;;) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) return multiFailure(code);
    if (running == 0) break;
    if (const std::string& reason = watcher.verdict(); !reason.empty()) return {CURLE_ABORTED_BY_CALLBACK, reason};
    if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, LOOK_INTERVAL_MS, nullptr); code != CURLM_OK) {
      return multiFailure(code);
    }
  }
  int queued = 0;
  const CURLMsg* message = curl_multi_info_read(multi, &queued);
  if (!message || message->msg != CURLMSG_DONE) return {CURLE_FAILED_INIT, "Transfer ended without a result"};
  TransferOutcome outcome{message->data.result, ""};
  // The progress callback ended it: say why.
  if (outcome.code == CURLE_ABORTED_BY_CALLBACK) outcome.endedBecause = watcher.verdict();
  return outcome;
}

}  // namespace

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TransferOutcome performWatched(CURL* handle, const TransferWatch& watch) {
  Watcher watcher(handle, watch);
  // Closed within the transfer, under the watch: a cached connection would be closed later by
  // libcurl alone (an FTP logout then waits for the server with no watch).
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watcher);
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return {CURLE_OUT_OF_MEMORY, "Out of memory"};
  if (const CURLMcode code = curl_multi_add_handle(multi.get(), handle); code != CURLM_OK) return multiFailure(code);
  const TransferOutcome outcome = runToEnd(multi.get(), watcher);
  curl_multi_remove_handle(multi.get(), handle);
  return outcome;
}

}  // namespace planemux
