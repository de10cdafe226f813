#include "client/NativeClient/tunnel/NativeClientTunnels.h"

#include <Poco/URI.h>

namespace orv {

namespace {

// The ids come from the server and the page: encoded as one path segment
// each, so that no id can add segments, a query or a fragment to the path.
std::string pathSegment(const std::string& text) {
    if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";  // no step up the path
    std::string encoded;
    Poco::URI::encode(text, "/?#%;", encoded);
    return encoded;
}

}  // namespace

void initTunnels() {}

std::string buildTunnelUrl(const std::string& clientId, int tunnelType, const std::string& tunnelId, int serverPort,
                           int clientPort) {
    return "/ws/tunnel/" + pathSegment(clientId) + "/" + std::to_string(tunnelType) + "/" + pathSegment(tunnelId) +
           "/" + std::to_string(serverPort) + "/" + std::to_string(clientPort);
}

}  // namespace orv
