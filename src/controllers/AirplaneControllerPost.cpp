/*
 * Forwards the controller's POST operation to the free function, supplying the system HTTP client
 * and touching none of the controller's own state or locks.
 */
#include "controllers/AirplaneController.h"
#include "controllers/HttpPost.h"

namespace planemux {

std::optional<std::string> AirplaneController::executePost(const std::string& name,
                                                           const std::optional<HttpHeaders>& headers,
                                                           const std::optional<std::string>& user,
                                                           const std::optional<std::string>& password,
                                                           const std::string& url, const std::string& body) {
  // The namespace must be spelled out: a bare name would find this member first and not the free
  // function.
  return planemux::executePost(systemHttpClient(), name, headers, user, password, url, body);
}

}  // namespace planemux
