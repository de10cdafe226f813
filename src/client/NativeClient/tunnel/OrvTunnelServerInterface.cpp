#include "client/NativeClient/tunnel/OrvTunnelServerInterface.h"

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/core/OrvLogger.h"

namespace orv {

OrvTunnelServerInterface::OrvTunnelServerInterface(const std::string& name, const std::string& peerName,
                                                   int localPort, OrvWebSocket* socket)
    : OrvTunnelInterface(name, peerName, localPort, socket) {
    startRelay();
}

OrvTunnelServerInterface::~OrvTunnelServerInterface() { shutdownTunnel(); }

void OrvTunnelServerInterface::handleOpen(uint32_t connectionId) {
    if (isOpen(connectionId)) {
        logWarning(getLogPrefix() + "OPEN for connection " + std::to_string(connectionId) +
                   ", which is open already, closing it");
        abortConnection(connectionId);
        return;
    }
    std::string error;
    OrvUniqueFd socket = connectLoopback(getLocalPort(), CONNECT_TIMEOUT_MS, error);
    if (!socket.valid()) {
        logWarning(getLogPrefix() + "Can't connect connection " + std::to_string(connectionId) +
                   " to local port " + std::to_string(getLocalPort()) + ": " + error);
        sendControl(TUNNEL_CMD_CLOSE, connectionId);
        return;
    }
    addConnection(connectionId, std::move(socket), false);
}

}  // namespace orv
