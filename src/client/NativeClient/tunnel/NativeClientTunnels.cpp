#include "client/NativeClient/tunnel/NativeClientTunnels.h"

#include <Poco/URI.h>

#include "client/NativeClient/tunnel/OrvTunnelClientInterface.h"
#include "client/NativeClient/tunnel/OrvTunnelServerInterface.h"
#include "common/net/OrvWebSocket.h"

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

std::unique_ptr<OrvTunnelInterface> makeTunnel(int type, const std::string& name, const std::string& peerName,
                                               int port, std::unique_ptr<OrvWebSocket> socket) {
    if (type == TUNNEL_TYPE_SERVER)
        return std::make_unique<OrvTunnelServerInterface>(name, peerName, port, socket.release());
    if (type == TUNNEL_TYPE_CLIENT)
        return std::make_unique<OrvTunnelClientInterface>(name, peerName, port, socket.release());
    return nullptr;
}

}  // namespace orv
