// A server tunnel: the server opens the connections, and for each one the
// client connects to 127.0.0.1 at the tunnel's local port.
//
// The local port is fixed when the tunnel is made (from the client's
// settings); no frame can name another port or host. An OPEN whose local
// connection fails is answered with CLOSE and a warning.
//
// Threading: see OrvTunnelInterface.h. The local connect runs on the relay
// thread and waits at most CONNECT_TIMEOUT_MS.
#pragma once

#include "client/NativeClient/tunnel/OrvTunnelInterface.h"

namespace orv {

class OrvTunnelServerInterface : public OrvTunnelInterface {
public:
    static constexpr int CONNECT_TIMEOUT_MS = 3000;

    /// Takes over `socket` and starts the relay thread.
    OrvTunnelServerInterface(const std::string& name, const std::string& peerName, int localPort,
                             OrvWebSocket* socket);
    ~OrvTunnelServerInterface() override;

protected:
    void handleOpen(uint32_t connectionId) override;
};

}  // namespace orv
