// The tunnel module's start-up hook, the path of a tunnel WebSocket and the
// maker of the tunnel objects a server connection asks for.
//
// Threading: initTunnels runs at start-up; the others may be called from any
// thread (a server connection calls them on its own thread).
#pragma once

#include <memory>
#include <string>

#include "client/NativeClient/tunnel/OrvTunnelInterface.h"

namespace orv {

class OrvWebSocket;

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

/// Makes and starts a tunnel of `type` named `name` (the client id) for the
/// peer `peerName` (the tunnel id) on the local `port`, taking over `socket`.
/// Null for an unknown type (the socket is then closed and deleted).
std::unique_ptr<OrvTunnelInterface> makeTunnel(int type, const std::string& name, const std::string& peerName,
                                               int port, std::unique_ptr<OrvWebSocket> socket);

}  // namespace orv
