#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace planemux::testing {

// An HTTP client for component tests: records every request it is given and either answers
// with a fixed reply (no network at all) or forwards to the real client, trusting a test
// certificate and, where a test needs it, with a shorter read time-out. Production code never
// sets trust of its own, so the trust lives here.
class ForwardingHttpClient final : public HttpClient {
 public:
  struct Forward {
    std::string trustedCertificatesPem;
    std::optional<long> readTimeoutMs;  // replaces the request's own
  };

  explicit ForwardingHttpClient(HttpResponse answer) : answer_(std::move(answer)) {}
  explicit ForwardingHttpClient(Forward forward) : forward_(std::move(forward)) {}

  HttpResponse perform(const HttpRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    try {
      HttpResponse response = answer(request);
      finish(false);
      return response;
    } catch (...) {
      finish(true);
      throw;
    }
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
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
  HttpResponse answer(const HttpRequest& request) {
    if (!forward_) return *answer_;
    HttpRequest forwarded = request;
    forwarded.trustedCertificatesPem = forward_->trustedCertificatesPem;
    if (forward_->readTimeoutMs) forwarded.readTimeoutMs = *forward_->readTimeoutMs;
    return CurlHttpClient().perform(forwarded);
  }
  void finish(bool failed) {
    {
      std::lock_guard lock(mutex_);
      ++calls_;
      failures_ += failed ? 1 : 0;
    }
    finished_.notify_all();
  }

  std::optional<HttpResponse> answer_;
  std::optional<Forward> forward_;
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::vector<HttpRequest> requests_;  // guarded by mutex_
  std::size_t calls_ = 0;              // guarded by mutex_
  std::size_t failures_ = 0;           // guarded by mutex_
};

}  // namespace planemux::testing
