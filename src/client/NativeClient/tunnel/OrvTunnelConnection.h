// One local TCP connection of a tunnel, with the thread that moves its bytes.
//
// The connection's thread reads what the local peer sends and hands it to the
// tunnel as DATA frames (through the frame sender, which writes them on the
// tunnel WebSocket), and writes to the local peer what the tunnel's relay
// thread queued. The local socket is non-blocking: the relay never waits for
// a local peer. What a peer has not read yet waits in the connection, at most
// MAX_PENDING_BYTES; beyond that the connection is closed with a warning, so
// a peer that stops reading costs its own connection, not the others.
//
// Ending: a local end-of-stream or error ends the connection and sends CLOSE;
// the peer's CLOSE writes what is queued (for at most FLUSH_TIMEOUT_MS) and
// ends it without an answer; abort ends it at once.
//
// Threading: queueData, closeFromPeer and abort are called by the tunnel's
// threads; the frame sender is called on the connection's thread only. The
// destructor aborts and joins the thread, then closes the socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "client/NativeClient/tunnel/OrvTunnelSocket.h"
#include "common/core/OrvThread.h"

namespace orv {

class OrvTunnelConnection : public OrvThread {
public:
    /// Bytes queued for a local peer that has not read them, at most.
    static constexpr std::size_t MAX_PENDING_BYTES = 4 * 1024 * 1024;
    /// How long queued bytes may take to drain after the peer's CLOSE.
    static constexpr int FLUSH_TIMEOUT_MS = 10000;

    /// Sends one whole frame (header written in place, payload behind it);
    /// false when the tunnel WebSocket cannot take it.
    using FrameSender = std::function<bool(char* frame, std::size_t length)>;

    /// Takes the connected socket. The thread is named `name`; start it with start(0).
    OrvTunnelConnection(const std::string& name, uint32_t connectionId, OrvUniqueFd socket, FrameSender sender);
    ~OrvTunnelConnection() override;

    uint32_t connectionId() const { return connectionId_; }
    /// Queues bytes for the local peer. False when the connection has ended
    /// or when the bytes would pass MAX_PENDING_BYTES (the connection then
    /// ends with a warning and sends CLOSE).
    bool queueData(const char* data, std::size_t length);
    /// The peer's CLOSE: the queued bytes are written, then the socket closes.
    void closeFromPeer();
    /// Ends the connection without writing what is queued; with `sendClose`
    /// the peer is told with CLOSE (unless it closed the connection itself).
    void abort(bool sendClose);
    /// True once the thread body has ended.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    /// True once the thread has sent CLOSE for this connection.
    bool sentClose() const { return sentClose_.load(std::memory_order_acquire); }

    void threadLoop() override;

private:
    void wake();
    void sendClose();

    const uint32_t connectionId_;
    OrvUniqueFd socket_;
    OrvUniqueFd wakeFd_;
    FrameSender sender_;

    std::mutex mutex_;          // guards pending_ and the flags below
    std::string pending_;       // queued by the relay, not yet taken by the thread
    std::size_t unwritten_ = 0; // pending_ plus what the thread holds
    bool peerClosed_ = false;
    bool aborted_ = false;
    bool abortSendsClose_ = false;
    std::atomic<bool> sentClose_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace orv
