#include "controllers/AirplaneController.h"
#include "controllers/HttpPost.h"

namespace planemux {

std::optional<std::string> AirplaneController::executePost(HttpClient& client, const std::string& name,
                                                           const std::optional<HttpHeaders>& headers,
                                                           const std::optional<std::string>& user,
                                                           const std::optional<std::string>& password,
                                                           const std::string& url, const std::string& body,
                                                           const PostConnection& connection) {
  return planemux::executePost(client, name, headers, user, password, url, body, connection);
}

}  // namespace planemux
