// A client tunnel: the client listens on 127.0.0.1 at the tunnel's local
// port, and each accepted connection is announced to the server with OPEN
// (connection ids 1, 2, 3 ... for the life of the tunnel).
//
// The listener is bound to the loopback interface only. When it cannot be
// set up the tunnel ends at once (error line; the relay thread terminates).
// An OPEN from the server is refused on this kind of tunnel (CLOSE back).
//
// Threading: see OrvTunnelInterface.h; the accept thread is stopped and
// joined with the relay, before the connections are closed.
#pragma once

#include <atomic>
#include <memory>

#include "client/NativeClient/tunnel/OrvTunnelInterface.h"

namespace orv {

class OrvTunnelAcceptThread;

class OrvTunnelClientInterface : public OrvTunnelInterface {
public:
    /// Takes over `socket`, starts listening (port 0: the system picks), the
    /// accept thread and the relay thread.
    OrvTunnelClientInterface(const std::string& name, const std::string& peerName, int localPort,
                             OrvWebSocket* socket);
    ~OrvTunnelClientInterface() override;

    /// The port the listener is bound to; -1 when it could not be set up.
    int getListeningPort() const { return listeningPort_; }

protected:
    void handleOpen(uint32_t connectionId) override;
    void stopLocalThreads() override;

private:
    friend class OrvTunnelAcceptThread;
    /// The accept thread's hand-over of a new local connection.
    void acceptConnection(OrvUniqueFd socket);

    int listeningPort_ = -1;
    uint32_t nextConnectionId_ = 1;  // accept thread only
    std::unique_ptr<OrvTunnelAcceptThread> acceptThread_;
};

}  // namespace orv
