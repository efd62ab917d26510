#pragma once

#include <optional>
#include <string>

#include "interfaces/IAirplaneController.h"
#include "platform/HttpClient.h"

namespace planemux {

// Posts a JSON body and reports the outcome on one console line ("<name> POST Content-Length=<n> :
// OK" or "... : ERROR", "<name> POST : ERROR" when the URL is unusable). A reply status of 400 or
// above is a failure. Answers the reply with a carriage return after each of its lines, or none
// on failure; never throws. Authorization is sent only with a non-empty user and password; neither
// is ever printed.
std::optional<std::string> executePost(HttpClient& client, const std::string& name,
                                       const std::optional<HttpHeaders>& headers,
                                       const std::optional<std::string>& user,
                                       const std::optional<std::string>& password, const std::string& url,
                                       const std::string& body, const PostConnection& connection = {});

}  // namespace planemux
