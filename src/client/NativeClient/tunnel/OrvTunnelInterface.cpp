#include "client/NativeClient/tunnel/OrvTunnelInterface.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvWebSocket.h"

namespace orv {

OrvTunnelInterface::OrvTunnelInterface(const std::string& name, const std::string& peerName, int localPort,
                                       OrvWebSocket* socket)
    : OrvThread(false),
      tunnelName_(name),
      peerName_(peerName),
      localPort_(localPort),
      socket_(socket),
      // One spare byte: a payload one byte above the limit is still read
      // whole, so that only its connection is closed.
      receiveBuffer_(TUNNEL_HEADER_SIZE + TUNNEL_MAX_PAYLOAD + 1) {
    setName("Tunnel " + peerName);
}

OrvTunnelInterface::~OrvTunnelInterface() { shutdownTunnel(); }

void OrvTunnelInterface::startRelay() { start(0); }

void OrvTunnelInterface::shutdownTunnel() {
    stop(false, false);
    // The relay's receive ends now rather than at its next time-out.
    if (socket_) socket_->wakeReceiver();
    join(-1, false);
    stopLocalThreads();
    closeEverything();
}

std::size_t OrvTunnelInterface::connectionCount() const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    std::size_t open = 0;
    for (const auto& entry : connections_)
        if (!entry.second->finished()) ++open;
    return open;
}

bool OrvTunnelInterface::isOpen(uint32_t connectionId) const {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    auto it = connections_.find(connectionId);
    return it != connections_.end() && !it->second->finished();
}

bool OrvTunnelInterface::sendFrame(char* frame, std::size_t length) {
    if (!socket_) return false;
    try {
        return socket_->sendBinary(frame, static_cast<int>(length)) > 0;
    } catch (const Poco::Exception& e) {
        ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Tunnel send failed: " + e.displayText());
        return false;
    }
}

bool OrvTunnelInterface::sendControl(uint32_t command, uint32_t connectionId) {
    char frame[TUNNEL_HEADER_SIZE];
    writeTunnelHeader(frame, command, connectionId);
    return sendFrame(frame, sizeof(frame));
}

bool OrvTunnelInterface::addConnection(uint32_t connectionId, OrvUniqueFd socket, bool announce) {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    if (hasEnded()) return false;
    auto it = connections_.find(connectionId);
    if (it != connections_.end()) {
        if (!it->second->finished()) return false;
        connections_.erase(it);  // ended, not yet reaped: the id is free again
    }
    auto connection = std::make_unique<OrvTunnelConnection>(
        getName() + " #" + std::to_string(connectionId), connectionId, std::move(socket),
        [this](char* frame, std::size_t length) { return sendFrame(frame, length); });
    // OPEN leaves before the connection's first DATA.
    if (announce && !sendControl(TUNNEL_CMD_OPEN, connectionId)) return false;
    connection->start(0);
    connections_.emplace(connectionId, std::move(connection));
    ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Opened connection " + std::to_string(connectionId));
    return true;
}

bool OrvTunnelInterface::abortConnection(uint32_t connectionId) {
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    auto it = connections_.find(connectionId);
    if (it == connections_.end() || it->second->finished()) return false;
    it->second->abort(true);
    return true;
}

// Relay thread only (closedHere_ is the relay's).
void OrvTunnelInterface::reapFinished() {
    std::vector<std::unique_ptr<OrvTunnelConnection>> done;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->second->finished()) {
                if (it->second->sentClose()) {
                    if (closedHere_.size() >= MAX_CLOSED_IDS) closedHere_.erase(closedHere_.begin());
                    closedHere_.insert(it->first);
                }
                done.push_back(std::move(it->second));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: the thread has ended already, so this is quick.
}

void OrvTunnelInterface::threadLoop() {
    if (setupFailed_ || !socket_) {
        closeEverything();
        return;
    }
    try {
        socket_->setReceiveTimeout(RELAY_RECEIVE_TIMEOUT_MS);
    } catch (const Poco::Exception& e) {
        logError(getLogPrefix() + "Can't set up the tunnel socket: " + e.displayText());
        closeEverything();
        return;
    }
    ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Relay started for " + tunnelName_ + ", local port " +
                                 std::to_string(localPort_));
    while (isRunning()) {
        reapFinished();
        int n = 0;
        try {
            n = socket_->receiveFrame(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()));
        } catch (const Poco::TimeoutException&) {
            continue;
        } catch (const Poco::Net::WebSocketException& e) {
            if (e.code() == Poco::Net::WebSocket::WS_ERR_PAYLOAD_TOO_BIG)
                logWarning(getLogPrefix() + "Tunnel frame larger than " + std::to_string(receiveBuffer_.size()) +
                           " bytes, closing the tunnel");
            else
                logWarning(getLogPrefix() + "Tunnel socket failed, closing the tunnel: " + e.displayText());
            break;
        } catch (const Poco::Exception& e) {
            logWarning(getLogPrefix() + "Tunnel socket failed, closing the tunnel: " + e.displayText());
            break;
        }
        if (n == 0) continue;  // PING answered or PONG
        if (n < 0) {
            if (isRunning()) logNotice(getLogPrefix() + "Tunnel socket closed by the server");
            break;
        }
        if (!handleFrame(receiveBuffer_.data(), static_cast<std::size_t>(n))) break;
    }
    closeEverything();
    ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Relay ended");
}

bool OrvTunnelInterface::handleFrame(const char* frame, std::size_t length) {
    TunnelFrameHeader header;
    if (!readTunnelHeader(frame, length, header)) {
        logWarning(getLogPrefix() + "Tunnel frame of " + std::to_string(length) +
                   " bytes is shorter than its header, closing the tunnel");
        return false;
    }
    const uint32_t id = header.connectionId;
    reapFinished();
    switch (header.command) {
        case TUNNEL_CMD_OPEN:
            closedHere_.erase(id);
            handleOpen(id);
            break;
        case TUNNEL_CMD_DATA:
            handleData(id, frame + TUNNEL_HEADER_SIZE, length - TUNNEL_HEADER_SIZE);
            break;
        case TUNNEL_CMD_CLOSE:
            handleClose(id);
            break;
        default:
            logWarning(getLogPrefix() + "Unknown tunnel command " + std::to_string(header.command) +
                       " for connection " + std::to_string(id) + ", closing the connection");
            if (!abortConnection(id)) sendControl(TUNNEL_CMD_CLOSE, id);
            break;
    }
    return true;
}

void OrvTunnelInterface::handleData(uint32_t connectionId, const char* payload, std::size_t length) {
    if (length > TUNNEL_MAX_PAYLOAD) {
        logWarning(getLogPrefix() + "Tunnel data frame of " + std::to_string(length) + " bytes for connection " +
                   std::to_string(connectionId) + " is above " + std::to_string(TUNNEL_MAX_PAYLOAD) +
                   ", closing the connection");
        if (!abortConnection(connectionId)) sendControl(TUNNEL_CMD_CLOSE, connectionId);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        auto it = connections_.find(connectionId);
        if (it != connections_.end()) {
            // A connection that ended (and said CLOSE) drops what was still on its way.
            if (length > 0) it->second->queueData(payload, length);
            return;
        }
    }
    if (closedHere_.count(connectionId) != 0) return;  // sent before the server saw our CLOSE
    logWarning(getLogPrefix() + "Tunnel data for connection " + std::to_string(connectionId) +
               ", which is not open, closing it");
    sendControl(TUNNEL_CMD_CLOSE, connectionId);
}

void OrvTunnelInterface::handleClose(uint32_t connectionId) {
    closedHere_.erase(connectionId);
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    auto it = connections_.find(connectionId);
    if (it == connections_.end()) {
        // Both ends may close at once: a CLOSE is never answered.
        ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "CLOSE for connection " + std::to_string(connectionId) +
                                     ", which is not open");
        return;
    }
    ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Server closed connection " + std::to_string(connectionId));
    it->second->closeFromPeer();
}

void OrvTunnelInterface::closeEverything() {
    std::lock_guard<std::mutex> closeLock(closeMutex_);
    if (closed_) return;
    closed_ = true;
    ended_.store(true, std::memory_order_release);
    stopLocalThreads();
    if (socket_) {
        // Cuts short a connection thread blocked in a send, so the joins below end.
        try {
            socket_->close(false);
        } catch (const Poco::Exception& e) {
            ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Closing the tunnel socket: " + e.displayText());
        }
    }
    std::map<uint32_t, std::unique_ptr<OrvTunnelConnection>> connections;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections.swap(connections_);
    }
    for (auto& entry : connections) entry.second->abort(false);
    connections.clear();  // joins each connection's thread and closes its socket
}

}  // namespace orv
