#pragma once

#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/HttpClient.h"

namespace planemux::testing {

// An HttpClient that keeps every request and answers with a set reply, or fails the transfer.
class RecordingHttpClient final : public HttpClient {
 public:
  HttpResponse perform(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (fail_) throw HttpError(HttpError::Stage::TRANSFER, "Connection refused");
    return reply_;
  }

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
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;  // guarded by mutex_
  HttpResponse reply_{200, ""};        // guarded by mutex_
  bool fail_ = false;                  // guarded by mutex_
};

}  // namespace planemux::testing
