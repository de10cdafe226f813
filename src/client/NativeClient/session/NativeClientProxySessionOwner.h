#pragma once

// The server connection as the owner of its screen sessions: the session's
// view of a NativeClientServerProxy (its name, the server's number of screens,
// its control path and its event queue).
//
// Threading: as NativeClientSessionOwner; the proxy outlives its sessions.

#include "client/NativeClient/session/NativeClientSessionOwner.h"

namespace orv {

class NativeClientServerProxy;

class NativeClientProxySessionOwner : public NativeClientSessionOwner {
public:
    explicit NativeClientProxySessionOwner(NativeClientServerProxy& proxy) : proxy_(proxy) {}

    std::string sessionOwnerName() const override;
    int serverScreenCount() const override;
    bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) override;
    bool postToOwner(BaseEvent* event) override;
    // The proxy opens every video socket apart from its control socket: never.
    bool isControlSocket(const OrvWebSocket* socket) const override;

private:
    NativeClientServerProxy& proxy_;
};

}  // namespace orv
