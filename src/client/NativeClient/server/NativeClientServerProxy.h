// The thread of one server connection.
//
// The central event thread (NativeClient.h) makes one proxy per page
// connection on the js-bridge, connects it (the control WebSocket to the
// server, opened with a ticket, its sender thread and its receive thread),
// starts it and deletes it when the connection ends or is replaced. The proxy
// owns everything of that connection: the page's bridge WebSocket, the
// control WebSocket, the sender thread, the two control receive threads, the
// screen sessions (at most 32), at most one port tunnel, the server
// connection record (scheme, host, port and path prefix fixed when the proxy
// is made, so a later navigation of the page cannot change where this
// connection's sockets go) and what the server announced (ServerParameters:
// every connection starts from the defaults).
//
// Messages from both sockets go through one dispatcher that knows which
// socket each came from and takes every type only from the peer that sends
// it (the server, the page, or for type 12 either).
//
// Log lines: every line of the proxy begins with its name ("Session <n>");
// messages are logged by OrvMessage::toLogString, so clipboard text, paste
// text and tickets never reach a log line.
//
// Threading: constructed, connected, started and deleted on the central event
// thread; threadLoop and everything it calls (the dispatcher and its
// handlers) on the proxy's own thread. sendToServer, updateWebClient,
// sendClientUpdate and pasteToServer may be called from any thread while the
// owner keeps the proxy alive: the sender thread is read and cleared under a
// lock of its own, so no message reaches a sender that is being deleted, and
// the page socket is used and closed under proxyMutex, so nothing writes to a
// closed socket.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/NativeClient/server/NativeClientCopyBuffer.h"
#include "client/NativeClient/server/ServerParameters.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvMutex.h"

namespace orv {

class NativeClient;
class NativeClientProxyReceiveThread;
class NativeClientSenderThread;
class NativeClientSession;
class OrvMessage;
class OrvTunnelInterface;
class OrvWebSocket;
class ServerConnection;

/// The socket a message arrived on.
enum class MessageSource {
    Server,  ///< the server's control WebSocket
    Page,    ///< the page's js-bridge WebSocket
};

/// True until the first proxy thread of the process starts its loop; the
/// connect view reads it when a page has finished loading.
extern std::atomic<bool> firstConnectionPending;

/// Whether the dispatcher takes messages of `type` from `source`. Types the
/// dispatcher does not know are let through (they are refused as unhandled).
bool isAcceptedSender(int type, MessageSource source);

/// The largest text sent to the page or the server in one frame.
constexpr std::size_t MAX_MESSAGE_BYTES = 8 * 1024 * 1024;

class NativeClientServerProxy : public OrvEventThread {
public:
    /// Answers whether an X display can be opened now.
    using DisplayProbe = std::function<bool()>;

    /// A proxy for the server at `serverAddress` (a URL), named "Session <n>"
    /// with n counting every proxy of the process from 0. Waits for an X
    /// display (see setDisplayProbe) at most the display wait; without one,
    /// connect fails. Registers with the USB support and becomes the paste
    /// target.
    explicit NativeClientServerProxy(const std::string& serverAddress);
    /// Stops and joins the thread (the shutdown sequence runs there), then
    /// releases the tunnel, the record and the registrations.
    ~NativeClientServerProxy() override;

    /// Replaces how the display is probed and how long the constructor waits
    /// for it (default: XOpenDisplay of the environment's display, 10000 ms).
    /// An empty probe restores the default.
    static void setDisplayProbe(DisplayProbe probe, int waitMs);

    /// The central event thread told when the connection ends (default:
    /// NativeClient::instance()). Before start.
    void setOwner(NativeClient* owner) { owner_ = owner; }

    /// Connects to the server for the page's `clientId`, with the server path
    /// prefix of the page's request: opens the control WebSocket and starts
    /// the sender and the server receive thread. True: the proxy has taken
    /// `bridgeSocket` (the pointer is null) and may be started. False (error
    /// lines written, state "stop requested"): the socket is still the
    /// caller's, and the caller deletes the proxy without starting it.
    virtual bool connect(std::unique_ptr<OrvWebSocket>& bridgeSocket, const std::string& clientId,
                         const std::string& pathPrefix);
    /// Queues one serialised message for the server. False (with a line
    /// naming the label and the length) when there is no sender thread or the
    /// text is longer than MAX_MESSAGE_BYTES; true when posted (a full queue
    /// still drops it).
    virtual bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess);
    /// Hands text to a new paste job; false when this proxy is not the paste target.
    virtual bool pasteToServer(const std::string& text);
    /// pasteToServer with the local clipboard text.
    bool pasteLocalClipboard();
    /// Sends one text frame to the page under proxyMutex. False: no page
    /// socket, a text longer than MAX_MESSAGE_BYTES, or a failed send.
    bool updateWebClient(const std::string& text, bool log);
    /// Sends the page a warning (type 108) with the code, text and display time.
    bool sendClientUpdate(int code, const std::string& text, int displayTimeMs);

    /// The session of a valid screen index (0 <= i < number of screens, i < 32), or null.
    NativeClientSession* getSession(int index) const;
    /// Opens the video WebSocket of one display; null with an error line.
    std::unique_ptr<OrvWebSocket> connectVideoSocket(int displayId);

    /// Handles one received message (on the proxy thread). True when handled.
    bool dispatchMessage(const OrvMessage& message, MessageSource source);
    /// The parts of the dispatcher, by message type.
    bool checkVersions(const OrvMessage& message);
    bool handleServerParameter(const OrvMessage& message);
    bool handleCopyData(const OrvMessage& message);
    bool handleAutoSyncControl(const OrvMessage& message);
    bool handleControlRequest(const OrvMessage& message);
    void warnUsbModuleVersion();
    bool sendResync(int screenId);

    /// Sets up the connection's one tunnel (type 0 or 1); true at once when one exists.
    bool setupTunnel(int type, const std::string& tunnelId, int serverPort, int clientPort);
    /// The USB-forwarding tunnel "VHTun-<n>"; true without a tunnel for a client that is not host.
    bool setupVHTunnel();
    std::unique_ptr<OrvWebSocket> connectTunnelSocket(int type, const std::string& tunnelId, int serverPort,
                                                      int clientPort);

    /// What the server announced for this connection.
    ServerParameters& parameters() { return parameters_; }
    const ServerParameters& parameters() const { return parameters_; }
    /// The connection's client id (the page's, or the server's once it sent one).
    std::string clientId() const;
    bool clientIsHost() const { return clientIsHost_.load(); }
    bool usbWarningGiven() const { return usbWarningGiven_.load(); }
    bool hasTunnel() const { return tunnel_ != nullptr; }
    const std::string& serverAddress() const { return serverAddress_; }

    /// The event loop and, when it ends, the shutdown sequence.
    void threadLoop() override;

private:
    bool connectControlSocket();
    std::unique_ptr<OrvWebSocket> createControlSocket();
    void startSenderThread();
    void startServerReceiver();
    void startWebClientReceiver();
    void stopReceiveThreads();
    void stopSenderThread();
    bool closeSockets();
    void handleEvent(BaseEvent* event, std::string& disconnectReason);
    void shutdownSessions();

    bool dispatchByType(int type, const OrvMessage& message);
    bool handleSessionMessage(int type, const OrvMessage& message);
    bool handleTunnelControl(const OrvMessage& message);
    bool handleUsbMessage(int type, const OrvMessage& message);
    void relabelCanvases();

    NativeClient* owner_ = nullptr;
    OrvMutex proxyMutex_;
    std::unique_ptr<OrvWebSocket> bridgeSocket_;   // guarded by proxyMutex_
    std::unique_ptr<OrvWebSocket> controlSocket_;  // guarded by proxyMutex_
    std::atomic<bool> usbWarningGiven_{false};
    std::atomic<bool> clientIsHost_{true};
    std::unique_ptr<ServerConnection> serverConnection_;
    const std::string serverAddress_;
    bool displayAvailable_ = false;
    std::array<std::unique_ptr<NativeClientSession>, MAX_SERVER_SCREENS> sessions_;
    mutable std::mutex clientIdMutex_;
    std::string clientId_;
    std::unique_ptr<NativeClientProxyReceiveThread> serverReceiver_;
    std::unique_ptr<NativeClientProxyReceiveThread> webClientReceiver_;
    std::mutex senderMutex_;
    std::unique_ptr<NativeClientSenderThread> senderThread_;  // guarded by senderMutex_
    std::unique_ptr<OrvTunnelInterface> tunnel_;
    ServerParameters parameters_;
    NativeClientCopyBuffer copyBuffer_;
};

}  // namespace orv
