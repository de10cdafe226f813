// The base of the two port tunnels: one tunnel WebSocket to the server that
// carries any number of local TCP connections (frame format in
// OrvTunnelFrame.h).
//
// The tunnel's own thread is the relay: it reads every frame from the tunnel
// WebSocket and hands it to the connection it names. Each connection has a
// thread of its own for its local socket (OrvTunnelConnection.h), so a slow
// local peer never holds up the relay. Every frame is checked: a frame
// shorter than a header, or one too large to be read, ends the whole tunnel;
// an unknown command, a DATA frame above TUNNEL_MAX_PAYLOAD, or OPEN for an
// id that is open closes that one connection; DATA for an id that is not open
// is answered with CLOSE. Each refusal writes a warning line. Frames that
// were on their way when this side closed a connection (its ids are kept
// until the server's CLOSE for them, at most MAX_CLOSED_IDS) are dropped
// quietly.
//
// Ending: the relay ends when the tunnel WebSocket closes or fails, or on a
// stop request; it then closes the WebSocket and every connection and joins
// their threads. The thread state then has the terminated bit (8), which the
// owner reads to find an ended tunnel. stop(true, ...) or the destructor end
// everything on every path: all sockets closed, all threads joined.
//
// Threading: constructed and deleted by the owner (the server proxy thread);
// the relay, the connection threads and (client tunnels) the accept thread
// run inside. connectionCount may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/NativeClient/tunnel/OrvTunnelConnection.h"
#include "client/NativeClient/tunnel/OrvTunnelSocket.h"
#include "common/core/OrvThread.h"

namespace orv {

class OrvWebSocket;

class OrvTunnelInterface : public OrvThread {
public:
    /// How often the relay looks at its stop request while the server is silent.
    static constexpr int RELAY_RECEIVE_TIMEOUT_MS = 250;
    /// Connections this side closed that the server has not closed yet, at most.
    static constexpr std::size_t MAX_CLOSED_IDS = 4096;

    /// Stops and joins every thread of the tunnel and closes every socket.
    ~OrvTunnelInterface() override;

    /// The owner's name for the tunnel (the client id) and the peer's (the tunnel id).
    const std::string& getTunnelName() const { return tunnelName_; }
    const std::string& getPeerName() const { return peerName_; }
    /// The local port the tunnel connects to or listens on.
    int getLocalPort() const { return localPort_; }
    /// Connections open now (any thread).
    std::size_t connectionCount() const;
    /// True once the relay has ended or was asked to (the thread state has
    /// 4, 8 or 16): the owner then deletes the tunnel. Any thread.
    bool hasEnded() const { return (getState() & THREAD_STOP_MASK) != 0 || ended_.load(std::memory_order_acquire); }
    /// Stops and joins every thread of the tunnel and closes every socket
    /// (what the destructor does). The owner's thread.
    void stopTunnel() { shutdownTunnel(); }

    /// The relay loop.
    void threadLoop() override;

protected:
    /// Takes the tunnel WebSocket (null: the tunnel ends at once). The thread
    /// is named "Tunnel " and the peer name. Subclasses call startRelay at
    /// the end of their constructor and shutdownTunnel in their destructor.
    OrvTunnelInterface(const std::string& name, const std::string& peerName, int localPort, OrvWebSocket* socket);

    /// The peer's OPEN for `connectionId` (relay thread).
    virtual void handleOpen(uint32_t connectionId) = 0;
    /// Called on the relay thread before it closes the connections, and on
    /// the owner's thread by shutdownTunnel: stop the tunnel's own threads.
    virtual void stopLocalThreads() {}

    void startRelay();
    /// Makes the relay end at once (a set-up that failed); before startRelay.
    void failSetup() { setupFailed_ = true; }
    /// Stops the relay, the subclass's threads and every connection; joins them.
    void shutdownTunnel();

    /// Files and starts a connection for the socket. With `announce` the peer
    /// is sent OPEN first. False (the socket is closed) when the id is open
    /// or the tunnel has ended.
    bool addConnection(uint32_t connectionId, OrvUniqueFd socket, bool announce);
    /// Sends a frame without payload (OPEN or CLOSE); false when it did not go.
    bool sendControl(uint32_t command, uint32_t connectionId);
    /// Ends the open connection `connectionId` (telling the peer with CLOSE);
    /// false when no such connection is open.
    bool abortConnection(uint32_t connectionId);
    bool isOpen(uint32_t connectionId) const;

private:
    bool sendFrame(char* frame, std::size_t length);
    /// False when the frame ends the tunnel.
    bool handleFrame(const char* frame, std::size_t length);
    void handleData(uint32_t connectionId, const char* payload, std::size_t length);
    void handleClose(uint32_t connectionId);
    void reapFinished();
    /// Closes the WebSocket and every connection (once).
    void closeEverything();

    const std::string tunnelName_;
    const std::string peerName_;
    const int localPort_;
    std::unique_ptr<OrvWebSocket> socket_;
    std::vector<char> receiveBuffer_;
    bool setupFailed_ = false;

    mutable std::mutex connectionsMutex_;
    std::map<uint32_t, std::unique_ptr<OrvTunnelConnection>> connections_;
    std::set<uint32_t> closedHere_;  // relay thread only
    std::atomic<bool> ended_{false};
    std::mutex closeMutex_;
    bool closed_ = false;
};

}  // namespace orv
