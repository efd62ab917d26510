#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/HttpClient.h"

namespace planemux::testing {

// An HTTP client for component tests: records every request it is given and either answers
// with a set reply (no network at all), fails the transfer, or forwards to the real client,
// trusting a test certificate and, where a test needs it, with a shorter read time-out.
// Production code never sets trust of its own, so the trust lives here.
//
// Threads: safe for concurrent calls; every field below mutex_ is guarded by it.
class RecordingHttpClient final : public HttpClient {
 public:
  struct Forward {
    std::string trustedCertificatesPem;
    std::optional<long> readTimeoutMs;  // replaces the request's own
  };

  RecordingHttpClient() = default;
  explicit RecordingHttpClient(HttpResponse reply) : reply_(std::move(reply)) {}
  explicit RecordingHttpClient(Forward forward) : forward_(std::move(forward)) {}

  HttpResponse perform(const HttpRequest& request) override {
    std::optional<HttpResponse> reply;
    bool fail = false;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      reply = reply_;
      fail = fail_;
    }
    try {
      if (fail) throw HttpError(HttpError::Stage::TRANSFER, "Connection refused");
      HttpResponse response = forward_ ? forwarded(request) : *reply;
      finish(false);
      return response;
    } catch (...) {
      finish(true);
      throw;
    }
  }

  // The reply of a client that does not forward; a failing client of either kind fails every call.
  void setReply(long status, std::string body) {
    std::lock_guard lock(mutex_);
    reply_ = HttpResponse{status, std::move(body)};
  }
  void setFailing(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Forgets the requests kept so far (the counts of calls stay).
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  std::size_t failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  // Waits until `count` calls have returned or failed; false after the time-out.
  bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [&] { return calls_ >= count; });
  }

 private:
  HttpResponse forwarded(const HttpRequest& request) const {
    HttpRequest copy = request;
    copy.trustedCertificatesPem = forward_->trustedCertificatesPem;
    if (forward_->readTimeoutMs) copy.readTimeoutMs = *forward_->readTimeoutMs;
    return CurlHttpClient().perform(copy);
  }
  void finish(bool failed) {
    {
      std::lock_guard lock(mutex_);
      ++calls_;
      failures_ += failed ? 1 : 0;
    }
    finished_.notify_all();
  }

  const std::optional<Forward> forward_{};
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::vector<HttpRequest> requests_;  // guarded by mutex_
  HttpResponse reply_{200, ""};        // guarded by mutex_
  bool fail_ = false;                  // guarded by mutex_
  std::size_t calls_ = 0;              // guarded by mutex_
  std::size_t failures_ = 0;           // guarded by mutex_
};

}  // namespace planemux::testing
