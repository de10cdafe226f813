// The product's server as the tests need it: an HTTP(S) server on 127.0.0.1
// (port chosen by the system, plain or TLS) that speaks the client's side of
// the protocol.
//
// - POST <prefix>/resource-ticket checks the session cookie, the Origin and
//   the form's CSRF token and hands out a one-use ticket bound to the form's
//   "uri"; anything wrong gets 403.
// - WebSocket handshakes must arrive as POST with the absolute URL as target,
//   the same cookie and Origin; the first frame must be an unused ticket
//   issued for that very URL, else the socket is closed with status 1008.
// - Accepted sockets are sorted by path: control ("/ws/desktop/native-ctrl/
//   <id>"), video ("/ws/desktop/screen/<id>/<n>") and tunnel ("/ws/tunnel/
//   ..."), and handed to the test. A control socket first gets the server's
//   script of messages; a video socket the configured H.264 stream, one
//   access unit per binary message. A tunnel socket speaks the tunnel frames
//   (client/NativeClient/tunnel/OrvTunnelFrame.h): the test sends OPEN, DATA
//   and CLOSE, and what the client sends is filed by connection id.
// - Every socket records what the client sent; the test sends frames, closes
//   or drops the connection.
//
// Threading: the server's own threads serve the connections (one per
// socket, which alone touches that socket); every public call may come from
// any thread. The destructor ends all connections and waits for their threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Buffer.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Net/HTTPServer.h>

#include "support/H264TestStream.h"
#include "support/TunnelFrameLog.h"

namespace Poco {
class ThreadPool;
}
namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
class WebSocket;
}  // namespace Poco::Net

namespace orv::test {

struct TestServerOptions {
    /// TLS with this certificate and key; both empty: plain HTTP.
    std::string certFile;
    std::string keyFile;
    /// "" or "/segment/...": where the ticket door and the sockets live.
    std::string pathPrefix;
    /// The host the client must name in its URLs and Origin.
    std::string host = "127.0.0.1";
    /// The one session cookie the client must present; the name empty: the
    /// client's default for the scheme ("SID" with TLS, "httpSID" without).
    std::string cookieName;
    std::string cookieValue = "test-session";
    /// The page's CSRF token the ticket request must carry.
    std::string csrfToken = "test-csrf";
};

/// One frame the client sent: the first header byte (FIN and opcode) and the payload.
struct ClientFrame {
    int flags = 0;
    std::string payload;
    int opcode() const { return flags & 0x0F; }
    bool isText() const { return opcode() == 1; }
};

/// One ticket request as the server saw it.
struct TicketRecord {
    std::string uri;
    bool cookieOk = false;
    bool originOk = false;
    bool csrfOk = false;
    int status = 0;
    /// The ticket handed out; empty when refused.
    std::string ticket;
};

/// One WebSocket handshake as the server saw it.
struct HandshakeRecord {
    std::string method;
    std::string target;
    bool cookieOk = false;
    bool originOk = false;
    /// 101 switched, or the refusal's status.
    int status = 0;
    /// The first frame was a fresh ticket for this URL.
    bool ticketOk = false;
};

/// One accepted WebSocket of the server.
class TestServerSocket {
public:
    enum class Kind { Control, Video, Tunnel, Other };

    TestServerSocket(Kind kind, std::string target, std::vector<std::string> segments);
    ~TestServerSocket();
    TestServerSocket(const TestServerSocket&) = delete;
    TestServerSocket& operator=(const TestServerSocket&) = delete;

    Kind kind() const { return kind_; }
    /// The request target as sent (absolute, still percent-encoded).
    const std::string& target() const { return target_; }
    /// The decoded path segments after the prefix and "ws": for a control
    /// socket {"desktop", "native-ctrl", <client id>}.
    const std::vector<std::string>& segments() const { return segments_; }
    /// The client id in the path (the segment after native-ctrl, screen or tunnel).
    std::string clientId() const;

    /// Queue frames to the client, sent in order by the socket's thread.
    void sendText(const std::string& text);
    void sendBinary(const std::string& bytes);
    void sendFrame(const std::string& payload, int flags);
    /// Every access unit of the stream, one binary message each.
    void sendAccessUnits(const H264TestStream& stream);
    /// What a unit source answers: a unit to send, none yet (asked again
    /// after up to a millisecond's look at the socket), or the end of the source.
    enum class SourceAnswer { Unit, NotYet, Done };
    /// Called on the socket's thread whenever the outbox is empty; on Unit,
    /// `data` and `size` name bytes that stay valid until the next call.
    using UnitSource = std::function<SourceAnswer(const uint8_t*& data, std::size_t& size)>;
    /// Sends binary messages taken from the source, each as soon as the one
    /// before has gone (as fast as TCP lets), until it answers Done. Queued
    /// frames go first. Replaces any source set before.
    void setUnitSource(UnitSource source);
    /// A CLOSE frame with the status; the socket then waits for the client's end.
    void sendClose(unsigned short status = 1000);
    /// Ends the TCP connection at once, without a CLOSE frame.
    void dropTcp();
    /// Waits until every queued frame went out; false after the time-out.
    bool flush(int timeoutMs = 20000);

    /// Every frame the client sent after its ticket, in order.
    std::vector<ClientFrame> received() const;
    /// The text frames among them.
    std::vector<std::string> receivedTexts() const;
    /// The JSON texts of message type `type` the client sent, in order.
    std::vector<std::string> messagesOfType(int type) const;
    /// Waits until the client sent `count` messages of `type`; false after the time-out.
    bool waitForMessages(int type, size_t count = 1, int timeoutMs = 20000) const;
    /// Waits until the client sent at least `count` frames.
    bool waitForFrames(size_t count, int timeoutMs = 20000) const;
    /// Tunnel sockets: OPEN, DATA (cut into frames of at most `frameSize`
    /// payload bytes) and CLOSE to the client, queued as the other frames.
    void sendTunnelOpen(uint32_t id);
    void sendTunnelData(uint32_t id, const std::string& bytes, std::size_t frameSize = 64 * 1024);
    void sendTunnelClose(uint32_t id);
    /// The DATA bytes the client sent for `id`, its CLOSE frames, and its
    /// binary messages that were no tunnel frame.
    std::string tunnelReceived(uint32_t id) const;
    bool waitForTunnelBytes(uint32_t id, std::size_t n, int timeoutMs = 20000) const;
    bool waitForTunnelClose(uint32_t id, int timeoutMs = 20000) const;
    int tunnelMalformedFrames() const;

    /// The client closed the connection (CLOSE frame or end of TCP).
    bool clientClosed() const { return clientClosed_.load(); }
    bool waitClientClosed(int timeoutMs = 20000) const;
    /// The socket's thread has let go of the connection.
    bool ended() const { return ended_.load(); }

    /// The socket's thread: sends what is queued, records what arrives,
    /// until the client ends, the test drops the connection or stop is set.
    void serve(Poco::Net::WebSocket& socket, const std::atomic<bool>& stop);

private:
    struct Outgoing {
        std::string payload;
        int flags = 0;
    };
    enum class Received { Frame, Ended };

    /// Reads and files one frame of the client (answering PING and CLOSE).
    Received receiveOne(Poco::Net::WebSocket& socket, Poco::Buffer<char>& buffer);

    const Kind kind_;
    const std::string target_;
    const std::vector<std::string> segments_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Outgoing> outbox_;
    UnitSource source_;  // guarded by mutex_; called without it
    std::vector<ClientFrame> received_;
    TunnelFrameLog tunnelFrames_;  // binary frames of a tunnel socket
    bool dropRequested_ = false;
    bool closeSent_ = false;
    std::atomic<bool> clientClosed_{false};
    std::atomic<bool> ended_{false};
};

class TestServer {
public:
    explicit TestServer(TestServerOptions options = TestServerOptions());
    /// Ends every connection and waits for the server's threads.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    unsigned short port() const { return port_; }
    bool secure() const { return secure_; }
    const TestServerOptions& options() const { return options_; }
    /// The page's address: "http[s]://host:port/".
    std::string url() const;
    /// The Origin the client must send.
    std::string origin() const;
    /// The session cookie's name the server expects.
    std::string cookieName() const;

    /// Messages every new control socket receives once its ticket is accepted.
    void setControlScript(std::vector<std::string> messages);
    /// The stream every new video socket receives once its ticket is accepted (null: none).
    void setVideoStream(std::shared_ptr<const H264TestStream> stream);
    /// Answers ticket requests with this status and no ticket (0: normal).
    void setTicketStatus(int status);
    /// Sends tickets with chunked transfer encoding (no Content-Length).
    void setTicketChunked(bool chunked);
    /// Pads every ticket to this many bytes (0: the short form).
    void setTicketLength(size_t length);

    std::vector<TicketRecord> tickets() const;
    std::vector<HandshakeRecord> handshakes() const;
    /// Handshakes that switched protocols but whose first frame was refused.
    int refusedTickets() const;

    /// The next accepted socket of a kind; null after the time-out.
    std::shared_ptr<TestServerSocket> acceptControl(int timeoutMs = 20000);
    std::shared_ptr<TestServerSocket> acceptVideo(int timeoutMs = 20000);
    std::shared_ptr<TestServerSocket> acceptTunnel(int timeoutMs = 20000);
    /// Every socket accepted so far, in order.
    std::vector<std::shared_ptr<TestServerSocket>> sockets() const;

    // The server's request handlers call these.
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

private:
    void handleTicket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void handleWebSocket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    std::shared_ptr<TestServerSocket> acceptKind(TestServerSocket::Kind kind, int timeoutMs);
    std::string issueTicket(const std::string& uri);
    bool consumeTicket(const std::string& ticket, const std::string& uri);

    const TestServerOptions options_;
    const bool secure_;
    unsigned short port_ = 0;
    std::unique_ptr<Poco::ThreadPool> threads_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int activeHandlers_ = 0;
    std::vector<std::string> controlScript_;
    std::shared_ptr<const H264TestStream> videoStream_;
    int ticketStatus_ = 0;
    bool ticketChunked_ = false;
    size_t ticketLength_ = 0;
    int ticketCounter_ = 0;
    std::map<std::string, std::pair<std::string, bool>> issued_;  // ticket -> (uri, used)
    std::vector<TicketRecord> tickets_;
    std::vector<HandshakeRecord> handshakes_;
    int refusedTickets_ = 0;
    std::deque<std::shared_ptr<TestServerSocket>> pending_;
    std::vector<std::shared_ptr<TestServerSocket>> all_;
};

/// Messages as the server (or the page) sends them, serialised.
namespace serverMessages {
using Fields = std::vector<std::pair<std::string, Poco::Dynamic::Var>>;
/// {"type": type, fields...}.
std::string message(int type, const Fields& fields = Fields());
/// SVR_CLNT_ID (100).
std::string clientId(const std::string& clientId, const std::string& netProtVer = "5.0",
                     const std::string& serverVersion = "16.0.0", bool paused = false, bool isHost = true);
/// SVR_SERVER_PARAM (101) with every parameter.
std::string serverParameters(int numScreens = 1, int features = 0x600, int pasteFragmentSize = 1000,
                             int pasteBandwidth = 1000, bool controller = true);
/// A message of a session type (12, 102, 109, 122) for a screen, with further fields.
std::string forSession(int type, int session, const Fields& fields = Fields());
/// SVR_COPY_DATA (206): one fragment of the server's clipboard.
std::string copyData(int number, int total, const std::string& text);
/// MU_SVR_KBM_CTRL (156).
std::string kbmControl(bool granted);
/// TUN_CTRL (300).
std::string tunnelControl(const std::string& tunnelId, int command);
}  // namespace serverMessages

}  // namespace orv::test
