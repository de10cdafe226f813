// The tunnel module's start-up hook and the path of a tunnel WebSocket.
#pragma once

#include <string>

namespace orv {

/// Tunnel types of the server's set-up: 0 the server opens the connections
/// (OrvTunnelServerInterface), 1 the client listens (OrvTunnelClientInterface).
inline constexpr int TUNNEL_TYPE_SERVER = 0;
inline constexpr int TUNNEL_TYPE_CLIENT = 1;

/// Start-up hook of the tunnel module; it has nothing to prepare.
void initTunnels();

/// "/ws/tunnel/<client id>/<type>/<tunnel id>/<server port>/<client port>",
/// the numbers in decimal. The two ids are percent-encoded where they hold
/// characters that would change the path ("/", "?", "#", "%", ";", blanks,
/// control and non-ASCII bytes; an id "." or ".." entirely); plain ids appear
/// as they are.
std::string buildTunnelUrl(const std::string& clientId, int tunnelType, const std::string& tunnelId, int serverPort,
                           int clientPort);

}  // namespace orv
