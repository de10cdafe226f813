#pragma once

// Stands in for the port tunnels until they exist: as on a machine without
// tunnels, no tunnel object can be made, so a tunnel request fails after its
// WebSocket was opened (and closed again). Tests may install a maker of
// their own.
//
// Threading: initTunnels runs at start-up; the maker is replaced by tests
// before connections exist and called on a server connection's thread.

#include <functional>
#include <memory>
#include <string>

namespace orv {

class OrvWebSocket;

// Start-up hook of the tunnel module; it has nothing to prepare.
void initTunnels();

/// Tunnel types: the server opens the connections (0), or the client accepts
/// them on a local port (1).
constexpr int TUNNEL_TYPE_SERVER = 0;
constexpr int TUNNEL_TYPE_CLIENT = 1;

/// One port tunnel over its WebSocket, with threads of its own.
class OrvTunnelInterface {
public:
    virtual ~OrvTunnelInterface() = default;
    /// True once the tunnel's threads have ended (the peer went away).
    virtual bool hasEnded() const = 0;
    /// Stops the tunnel's threads and waits for them.
    virtual void stopTunnel() = 0;
};

/// Makes a tunnel of `type` named `name` (the client id) for the peer
/// `peerName` (the tunnel id) on the local `port`, taking over `socket`.
/// Null when no tunnel can be made (the socket is then closed and deleted).
using TunnelMaker = std::function<std::unique_ptr<OrvTunnelInterface>(
    int type, const std::string& name, const std::string& peerName, int port, std::unique_ptr<OrvWebSocket> socket)>;

std::unique_ptr<OrvTunnelInterface> makeTunnel(int type, const std::string& name, const std::string& peerName,
                                               int port, std::unique_ptr<OrvWebSocket> socket);
/// Replaces the maker; an empty one restores "no tunnels".
void setTunnelMaker(TunnelMaker maker);

}  // namespace orv
