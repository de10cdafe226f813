#include "client/NativeClient/tunnel/OrvTunnelClientInterface.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

/// The accept thread of a client tunnel: waits on the listener and on its wake descriptor.
class OrvTunnelAcceptThread : public OrvThread {
public:
    OrvTunnelAcceptThread(OrvTunnelClientInterface& tunnel, OrvUniqueFd listener)
        : OrvThread(false), tunnel_(tunnel), listener_(std::move(listener)), wakeFd_(makeWakeFd()) {
        setName(tunnel.getName() + " (accept)");
    }
    ~OrvTunnelAcceptThread() override { stopAccepting(); }

    void stopAccepting() {
        stop(false, false);
        signalWake(wakeFd_.get());
        join(-1, false);
        listener_.reset();
    }

    void threadLoop() override {
        while (isRunning()) {
            pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                logError(getLogPrefix() + "poll failed: " + std::strerror(errno));
                return;
            }
            if (fds[1].revents != 0) drainWake(wakeFd_.get());
            if ((fds[0].revents & POLLIN) == 0) continue;
            OrvUniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (socket.valid()) tunnel_.acceptConnection(std::move(socket));
        }
    }

private:
    OrvTunnelClientInterface& tunnel_;
    OrvUniqueFd listener_;
    OrvUniqueFd wakeFd_;
};

OrvTunnelClientInterface::OrvTunnelClientInterface(const std::string& name, const std::string& peerName,
                                                   int localPort, OrvWebSocket* socket)
    : OrvTunnelInterface(name, peerName, localPort, socket) {
    std::string error;
    OrvUniqueFd listener = listenLoopback(localPort, error);
    if (listener.valid()) {
        listeningPort_ = boundPort(listener.get());
        acceptThread_ = std::make_unique<OrvTunnelAcceptThread>(*this, std::move(listener));
        acceptThread_->start(0);
        ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Listening on 127.0.0.1:" + std::to_string(listeningPort_));
    } else {
        logError(getLogPrefix() + "Can't listen on 127.0.0.1:" + std::to_string(localPort) + ": " + error);
        failSetup();
    }
    startRelay();
}

OrvTunnelClientInterface::~OrvTunnelClientInterface() { shutdownTunnel(); }

void OrvTunnelClientInterface::stopLocalThreads() {
    if (acceptThread_) acceptThread_->stopAccepting();
}

void OrvTunnelClientInterface::acceptConnection(OrvUniqueFd socket) {
    const uint32_t id = nextConnectionId_++;
    if (!addConnection(id, std::move(socket), true))
        ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Local connection refused, the tunnel has ended");
}

void OrvTunnelClientInterface::handleOpen(uint32_t connectionId) {
    logWarning(getLogPrefix() + "OPEN for connection " + std::to_string(connectionId) +
               " on a tunnel that listens locally, closing it");
    if (!abortConnection(connectionId)) sendControl(TUNNEL_CMD_CLOSE, connectionId);
}

}  // namespace orv
