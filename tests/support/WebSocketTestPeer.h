// A WebSocket server on 127.0.0.1 (plain or TLS) that the tests drive.
//
// It stands in for the product's server and for the page: each accepted
// connection is handed to the test, which makes the server side send frames
// of its choosing (data frames of any size, PING, PONG, CLOSE, reserved
// opcodes, empty frames), stay silent, or drop the TCP connection, and reads
// back every frame the client sent, flags included.
//
// Threading: the peer's server threads accept; everything else runs on the
// test's thread. A connection's handler thread waits until the connection is
// released (or the peer goes away), so the socket stays open meanwhile.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/WebSocket.h>

namespace orv::test {

/// One frame as seen on the wire: the first header byte (FIN and opcode) and the payload.
struct PeerFrame {
    int flags = 0;
    std::string payload;
    int opcode() const { return flags & 0x0F; }
};

/// The server side of one accepted WebSocket.
class PeerConnection {
public:
    explicit PeerConnection(std::unique_ptr<Poco::Net::WebSocket> socket);
    ~PeerConnection();

    /// Sends one frame with exactly these header flags (0x81 final text,
    /// 0x82 binary, 0x89 PING, 0x8A PONG, 0x88 CLOSE, 0x8B reserved ...).
    void send(const std::string& payload, int flags);
    /// A CLOSE frame with a status code (and reason).
    void sendClose(unsigned short status, const std::string& reason = "");
    /// The next frame the client sent; throws Poco::TimeoutException after `timeoutMs`.
    PeerFrame receive(int timeoutMs = 20000);
    /// Drops the TCP connection without a CLOSE frame; with `reset` an RST
    /// (linger 0) instead of an orderly FIN.
    void dropTcp(bool reset);
    /// The request path the client asked for.
    std::string path;
    /// Lets the handler thread return.
    void release();
    bool waitReleased();

    Poco::Net::WebSocket& socket() { return *socket_; }

private:
    std::unique_ptr<Poco::Net::WebSocket> socket_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};

class WebSocketTestPeer {
public:
    /// A plain server on 127.0.0.1 with a port the system picks.
    WebSocketTestPeer();
    /// A plain server on "::" that also takes IPv4 clients (as IPv4-mapped peers).
    static std::unique_ptr<WebSocketTestPeer> dualStack();
    /// A TLS server presenting this certificate and key.
    WebSocketTestPeer(const std::string& certFile, const std::string& keyFile);
    /// Releases every connection and stops the server.
    ~WebSocketTestPeer();
    WebSocketTestPeer(const WebSocketTestPeer&) = delete;
    WebSocketTestPeer& operator=(const WebSocketTestPeer&) = delete;

    unsigned short port() const { return port_; }

    /// The next accepted connection; null when none came within `timeoutMs`.
    std::shared_ptr<PeerConnection> accept(int timeoutMs = 20000);

    /// Called by the server's handler for each new WebSocket.
    void offer(const std::shared_ptr<PeerConnection>& connection);

private:
    struct NoStart {};
    explicit WebSocketTestPeer(NoStart) {}
    void start(Poco::Net::ServerSocket socket);

    std::unique_ptr<Poco::Net::HTTPServer> server_;
    unsigned short port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<PeerConnection>> pending_;
    std::deque<std::shared_ptr<PeerConnection>> all_;
};

/// Opens a plain client WebSocket to `host`:`port` at `path`.
std::unique_ptr<Poco::Net::WebSocket> connectPlainWebSocket(unsigned short port, const std::string& path = "/ws",
                                                            const std::string& host = "127.0.0.1");

/// Opens a TLS client WebSocket to `host`:`port` with `context` (the
/// process's default client context when null). POCO's failures, a refused
/// certificate included, reach the caller.
std::unique_ptr<Poco::Net::WebSocket> connectSecureWebSocket(const std::string& host, unsigned short port,
                                                             Poco::Net::Context::Ptr context,
                                                             const std::string& path = "/ws");

}  // namespace orv::test
