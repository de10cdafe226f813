#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <utility>

#include <Poco/Exception.h>

#include "client/NativeClient/clipboard/NativeClientClipboard.h"
#include "client/NativeClient/core/ClientInitialization.h"
#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/server/NativeClientCtrlReceiveThread.h"
#include "client/NativeClient/server/NativeClientPaste.h"
#include "client/NativeClient/server/NativeClientSenderThread.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/server/ServerWebSocket.h"
#include "client/NativeClient/session/NativeClientSession.h"
#include "client/NativeClient/tunnel/NativeClientTunnels.h"
#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhRequests.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/config/ConfigIntValue.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvMessageTypes.h"
#include "common/net/OrvWebSocket.h"
#include "common/system/OrvNetUtils.h"
#include "common/system/OrvTime.h"
#include "common/system/OrvVersion.h"
#include "common/virtualhere/VhIntegration.h"

namespace orv {

std::atomic<bool> firstConnectionPending{true};

namespace {

// Message types the dispatcher handles.
constexpr int MSG_CLNT_VIDEO_SETUP = 12;
constexpr int MSG_CLNT_RESYNC = 30;
constexpr int MSG_CLNT_CLOSE = 91;
constexpr int MSG_SVR_CLNT_ID = 100;
constexpr int MSG_SVR_SERVER_PARAM = 101;
constexpr int MSG_SVR_VS_PARAM = 102;
constexpr int MSG_SVR_WARNING = 108;
constexpr int MSG_SVR_ERROR = 109;
constexpr int MSG_SVR_STAT_REQUEST = 122;
constexpr int MSG_MU_SVR_KBM_CTRL = 156;
constexpr int MSG_SVR_COPY_DATA = 206;
constexpr int MSG_TUN_CTRL = 300;
constexpr int MSG_VH_LIST_DEVICES = 324;
constexpr int MSG_VH_CONNECT_DEVICE = 326;
constexpr int MSG_VH_DISCONNECT_DEVICE = 327;
constexpr int MSG_AUTOSYNC_CONTROL = 5000;
constexpr int MSG_COPY_ACK = 5001;
constexpr int MSG_PASTE_LOCAL_CLIPBOARD = 5002;

constexpr int CLIENT_PROTOCOL_MINOR = 0;
const char* const CLIENT_PROTOCOL_VERSION = "5.0";
const char* const CLIENT_VERSION = "16.0.0";

// Who sends each type the dispatcher handles.
struct SenderRow {
    int type;
    bool fromServer;
    bool fromPage;
};

const SenderRow senderTable[] = {
    // The video set-up comes from the page or, in other deployments, from the server.
    {MSG_CLNT_VIDEO_SETUP, true, true},
    {MSG_CLNT_CLOSE, false, true},
    {MSG_SVR_CLNT_ID, true, false},
    {MSG_SVR_SERVER_PARAM, true, false},
    {MSG_SVR_VS_PARAM, true, false},
    {MSG_SVR_ERROR, true, false},
    {MSG_SVR_STAT_REQUEST, true, false},
    {MSG_MU_SVR_KBM_CTRL, true, false},
    {MSG_SVR_COPY_DATA, true, false},
    {MSG_TUN_CTRL, true, false},
    {MSG_VH_LIST_DEVICES, true, false},
    {MSG_VH_CONNECT_DEVICE, true, false},
    {MSG_VH_DISCONNECT_DEVICE, true, false},
    {MSG_AUTOSYNC_CONTROL, false, true},
    {MSG_PASTE_LOCAL_CLIPBOARD, false, true},
};

const char* sourceName(MessageSource source) { return source == MessageSource::Server ? "server" : "page"; }

std::atomic<int> proxyCounter{0};
std::atomic<int> vhTunnelCounter{0};

// How the constructor looks for a display; replaced by tests.
struct DisplaySettings {
    std::mutex mutex;
    NativeClientServerProxy::DisplayProbe probe;  // empty: the environment's display
    int waitMs = 10000;
};

DisplaySettings& displaySettings() {
    static DisplaySettings* const settings = new DisplaySettings;
    return *settings;
}

bool openDefaultDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

// A received control message with the socket it arrived on.
class NativeClientSourcedFrameEvent : public NativeClientJSONDataFrameEvent {
public:
    NativeClientSourcedFrameEvent(const OrvMessage& message, MessageSource source)
        : NativeClientJSONDataFrameEvent(message, "Received"), source(source) {}

    const MessageSource source;

protected:
    ~NativeClientSourcedFrameEvent() override = default;
};

}  // namespace

// The control receive thread of one of the proxy's sockets: parses each text
// message and posts it tagged with its socket.
class NativeClientProxyReceiveThread : public NativeClientCtrlReceiveThread {
public:
    NativeClientProxyReceiveThread(NativeClientServerProxy* owner, const std::string& suffix, MessageSource source)
        : NativeClientCtrlReceiveThread(owner, suffix), owner_(owner), source_(source) {}
    ~NativeClientProxyReceiveThread() override { stopReceiver(); }

protected:
    int onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) override {
        const char* text = reinterpret_cast<const char*>(buffer->get());
        const std::size_t used = strnlen(text, static_cast<std::size_t>(length));
        owner_->postEvent(new NativeClientSourcedFrameEvent(OrvMessage(std::string(text, used)), source_));
        return 0;
    }

private:
    NativeClientServerProxy* const owner_;
    const MessageSource source_;
};

bool isAcceptedSender(int type, MessageSource source) {
    for (const SenderRow& row : senderTable) {
        if (row.type == type) return source == MessageSource::Server ? row.fromServer : row.fromPage;
    }
    return true;
}

void NativeClientServerProxy::setDisplayProbe(DisplayProbe probe, int waitMs) {
    DisplaySettings& settings = displaySettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.probe = std::move(probe);
    settings.waitMs = waitMs;
}

NativeClientServerProxy::NativeClientServerProxy(const std::string& serverAddress)
    : OrvEventThread(false), serverAddress_(serverAddress) {
    DisplayProbe probe;
    int waitMs;
    {
        DisplaySettings& settings = displaySettings();
        std::lock_guard<std::mutex> lock(settings.mutex);
        probe = settings.probe ? settings.probe : DisplayProbe(&openDefaultDisplay);
        waitMs = settings.waitMs;
    }
    const uint64_t deadline = getMonotonicTimeMs() + static_cast<uint64_t>(waitMs > 0 ? waitMs : 0);
    for (;;) {
        displayAvailable_ = probe();
        if (displayAvailable_ || getMonotonicTimeMs() >= deadline) break;
        sleepMs(40);
    }
    setName("Session " + std::to_string(proxyCounter.fetch_add(1)));
    if (!displayAvailable_) logError(getLogPrefix() + "No X display could be opened");
    RegisterServerProxy(this);
    setPasteTarget(this);
    // The address may carry the user's password: the line shows it without.
    logNotice(getLogPrefix() + "Connected to " + urlWithoutPassword(serverAddress_));
}

NativeClientServerProxy::~NativeClientServerProxy() {
    // First: the USB support sends through the registered proxy from its own
    // thread, and the unregistration waits for a send that is under way.
    UnregisterServerProxy(this);
    // A paste job sends through this proxy only while it is the target.
    clearPasteTarget(this);
    triggerLoop();
    // A proxy that never ran still has what connect made.
    stopReceiveThreads();
    stopSenderThread();
    closeSockets();
    serverConnection_.reset();
    if (parameters_.numScreens.load() == 1) relabelCanvas(0, -1);
    if (tunnel_) {
        tunnel_->stopTunnel();
        tunnel_.reset();
    }
    stopClipboardMonitor();
    logNotice(getLogPrefix() + "Connection to server " + urlWithoutPassword(serverAddress_) + " terminated");
    for (auto& session : sessions_) session.reset();
}

std::string NativeClientServerProxy::clientId() const {
    std::lock_guard<std::mutex> lock(clientIdMutex_);
    return clientId_;
}

bool NativeClientServerProxy::connect(std::unique_ptr<OrvWebSocket>& bridgeSocket, const std::string& clientId,
                                      const std::string& pathPrefix) {
    {
        std::lock_guard<std::mutex> lock(clientIdMutex_);
        clientId_ = clientId;
    }
    bool ok = false;
    if (!displayAvailable_) {
        logError(getLogPrefix() + "Can't connect without an X display");
    } else {
        serverConnection_ = ServerConnection::fromServerUrl(serverAddress_, pathPrefix);
        if (serverConnection_) ok = connectControlSocket();
    }
    if (!ok) {
        logError(getLogPrefix() + "Can't connect WebSocket to server");
        requestStop();
        return false;
    }
    {
        OrvScopedLock lock(&proxyMutex_);
        bridgeSocket_ = std::move(bridgeSocket);
    }
    if (geteuid() == 0) {
        OrvMessage warning(MSG_SVR_WARNING);
        warning.setInteger(ORV_WARNING_CODE, 0);
        warning.setInteger(ORV_WARNING_DISPLAY_TIME, 3000);
        warning.setString(ORV_WARNING_MSG, "Audio is not supported when running the client as root");
        warning.setInteger(ORV_WARNING_SET, 1);
        updateWebClient(warning.toString(), true);
    }
    return true;
}

bool NativeClientServerProxy::connectControlSocket() {
    {
        OrvScopedLock lock(&proxyMutex_);
        if (controlSocket_) {
            logError(getLogPrefix() + "Server Ctrl-WebSocket already connected");
            return true;
        }
    }
    std::unique_ptr<OrvWebSocket> socket = createControlSocket();
    if (!socket) {
        logError(getLogPrefix() + "Error connecting Server Ctrl-WebSocket");
        requestStop();
        return false;
    }
    {
        OrvScopedLock lock(&proxyMutex_);
        controlSocket_ = std::move(socket);
    }
    startSenderThread();
    startServerReceiver();
    return true;
}

std::unique_ptr<OrvWebSocket> NativeClientServerProxy::createControlSocket() {
    const std::string id = clientId();
    if (id.empty()) {
        logError(getLogPrefix() + "Connnect Server Ctrl-WebSocket: ClientID missing");
        return nullptr;
    }
    ORV_LOG_DEBUG(getLogPrefix() + "Connecting Server Ctrl-WebSocket");
    std::unique_ptr<OrvWebSocket> socket;
    try {
        socket = connectControlWebSocket(serverConnection_.get(), id);
    } catch (const Poco::Exception& e) {
        logError(getLogPrefix() + e.displayText());
    } catch (const std::exception& e) {
        logError(getLogPrefix() + e.what());
    }
    if (socket) {
        ORV_LOG_DEBUG(getLogPrefix() + "Connected Server Ctrl-WebSocket");
    } else {
        logError(getLogPrefix() + "Can't connect Server Ctrl-WebSocket");
    }
    if (!usbWarningGiven_.load()) warnUsbModuleVersion();
    return socket;
}

void NativeClientServerProxy::startSenderThread() {
    std::lock_guard<std::mutex> lock(senderMutex_);
    if (senderThread_) return;
    auto sender = std::make_unique<NativeClientSenderThread>(this);
    {
        OrvScopedLock socketLock(&proxyMutex_);
        sender->addSocket(controlSocket_.get());
    }
    sender->start(-1);
    ORV_LOG_DEBUG(getLogPrefix() + "Started server ctrl send thread, " + sender->getName());
    senderThread_ = std::move(sender);
}

void NativeClientServerProxy::startServerReceiver() {
    auto receiver = std::make_unique<NativeClientProxyReceiveThread>(this, " (SvrCtrl)", MessageSource::Server);
    {
        OrvScopedLock lock(&proxyMutex_);
        receiver->setSocket(controlSocket_.get());
    }
    receiver->start(-1);
    ORV_LOG_DEBUG(getLogPrefix() + "Started " + receiver->getName());
    serverReceiver_ = std::move(receiver);
}

void NativeClientServerProxy::startWebClientReceiver() {
    auto receiver = std::make_unique<NativeClientProxyReceiveThread>(this, " (WebClCtrl)", MessageSource::Page);
    {
        OrvScopedLock lock(&proxyMutex_);
        if (!bridgeSocket_) return;
        receiver->setSocket(bridgeSocket_.get());
    }
    receiver->start(-1);
    ORV_LOG_DEBUG(getLogPrefix() + "Started " + receiver->getName());
    webClientReceiver_ = std::move(receiver);
}

void NativeClientServerProxy::stopReceiveThreads() {
    {
        // A CLOSE to each peer lets a receive that waits on it end with the
        // peer's answer instead of its time-out.
        OrvScopedLock lock(&proxyMutex_);
        for (auto* socket : {&bridgeSocket_, &controlSocket_}) {
            if (!*socket) continue;
            try {
                (*socket)->shutdown();
            } catch (const Poco::Exception&) {
                // Gone already: the receive has ended or ends with its time-out.
            }
        }
    }
    for (auto* receiver : {&webClientReceiver_, &serverReceiver_}) {
        if (!*receiver) continue;
        const std::string name = (*receiver)->getName();
        (*receiver)->stopReceiver();
        receiver->reset();
        ORV_LOG_DEBUG(getLogPrefix() + "Stopped " + name);
    }
}

void NativeClientServerProxy::stopSenderThread() {
    std::unique_ptr<NativeClientSenderThread> sender;
    {
        // Senders on other threads see either the thread or none, never one being deleted.
        std::lock_guard<std::mutex> lock(senderMutex_);
        sender = std::move(senderThread_);
    }
    if (!sender) return;
    ORV_LOG_DEBUG(getLogPrefix() + "Stopping server ctrl send thread, " + sender->getName());
    sender->finish();
}

bool NativeClientServerProxy::closeSockets() {
    std::unique_ptr<OrvWebSocket> bridge;
    std::unique_ptr<OrvWebSocket> control;
    OrvScopedLock lock(&proxyMutex_);
    if (bridgeSocket_) {
        ORV_LOG_TRACE(getLogPrefix() + "Closing WebClient Bridge-WebSocket");
        try {
            bridgeSocket_->close(true);
        } catch (const Poco::Exception&) {
            // Gone already; deleting it is all that is left.
        }
        ORV_LOG_DEBUG_C(LOG_NET, getLogPrefix() + "Closed WebClient Bridge-WebSocket to " + bridgeSocket_->peerAddress);
    }
    if (controlSocket_) {
        ORV_LOG_TRACE(getLogPrefix() + "Closing Server Ctrl-WebSocket");
        try {
            controlSocket_->close(true);
        } catch (const Poco::Exception&) {
            // As above.
        }
        ORV_LOG_DEBUG_C(LOG_NET | LOG_SMGNT,
                        getLogPrefix() + "Closed Server Ctrl-WebSocket to " + controlSocket_->peerAddress);
    }
    bridgeSocket_.reset();
    controlSocket_.reset();
    return true;
}

bool NativeClientServerProxy::sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) {
    if (message.size() > MAX_MESSAGE_BYTES) {
        logError(getLogPrefix() + "Message too long for the server (" + std::to_string(message.size()) +
                 " bytes), not sent, " + label);
        return false;
    }
    std::lock_guard<std::mutex> lock(senderMutex_);
    if (!senderThread_) {
        logCritical(getLogPrefix() + "Server ctrl send not initialized (" + std::to_string(message.size()) +
                    " bytes), " + label);
        return false;
    }
    return senderThread_->queueMessage(message, label, logOnSuccess);
}

bool NativeClientServerProxy::updateWebClient(const std::string& text, bool log) {
    OrvScopedLock lock(&proxyMutex_);
    if (log) ORV_LOG_DEBUG(getLogPrefix() + "Updating WebClient, msg '" + OrvMessage(text).toLogString() + "'");
    if (text.size() > MAX_MESSAGE_BYTES) {
        logError(getLogPrefix() + "Message too long for the web client (" + std::to_string(text.size()) +
                 " bytes), not sent");
        return false;
    }
    if (!bridgeSocket_) {
        logCritical("Can't get web client connection");
        return false;
    }
    int sent = -1;
    try {
        sent = bridgeSocket_->sendText(text.data(), static_cast<int>(text.size()));
    } catch (const Poco::Exception& e) {
        ORV_LOG_DEBUG(getLogPrefix() + "WebClient update failed: " + e.displayText());
    }
    if (sent != static_cast<int>(text.size())) return false;
    if (log) ORV_LOG_DEBUG(getLogPrefix() + "WebClient updated");
    return true;
}

bool NativeClientServerProxy::sendClientUpdate(int code, const std::string& text, int displayTimeMs) {
    OrvScopedLock lock(&proxyMutex_);
    ORV_LOG_DEBUG("Sending client update " + text);
    OrvMessage warning(MSG_SVR_WARNING);
    warning.setInteger(ORV_WARNING_CODE, code);
    warning.setInteger(ORV_WARNING_DISPLAY_TIME, displayTimeMs);
    warning.setString(ORV_WARNING_MSG, text);
    warning.setInteger(ORV_WARNING_SET, 1);
    updateWebClient(warning.toString(), false);
    return true;
}

void NativeClientServerProxy::sendVHTextToServer(const std::string& text, const std::string& label, bool logging) {
    sendToServer(text, label, logging);
}

void NativeClientServerProxy::sendVHTextToPage(const std::string& text, bool updateLogging) {
    updateWebClient(text, updateLogging);
}

bool NativeClientServerProxy::pasteToServer(const std::string& text) { return startPaste(this, text); }

bool NativeClientServerProxy::pasteLocalClipboard() {
    const std::string text = getClipboardText();
    // The server's limit is refused whole, as the watcher's hand-over does: a cut text would paste wrongly.
    const int limit = parameters_.pasteTotalSize.load();
    if (limit < 0 || text.size() > static_cast<std::size_t>(limit)) {
        logWarning(getLogPrefix() + "Local clipboard text of " + std::to_string(text.size()) +
                   " bytes is above the server's paste limit of " + std::to_string(limit) + " bytes, not sent");
        return false;
    }
    return pasteToServer(text);
}

NativeClientSession* NativeClientServerProxy::getSession(int index) const {
    if (index < 0 || index >= MAX_SERVER_SCREENS || index >= parameters_.numScreens.load()) return nullptr;
    return sessions_[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<OrvWebSocket> NativeClientServerProxy::connectVideoSocket(int displayId) {
    const std::string id = clientId();
    if (id.empty()) {
        logError(getLogPrefix() + "Connnect VideoWebSocket: ClientID missing");
        return nullptr;
    }
    if (displayId < 0) {
        logError(getLogPrefix() + "Connnect VideoWebSocket: Invalid display id");
        return nullptr;
    }
    ORV_LOG_DEBUG(getLogPrefix() + "Connecting video socket, display " + std::to_string(displayId));
    std::unique_ptr<OrvWebSocket> socket;
    if (serverConnection_) socket = connectVideoWebSocket(serverConnection_.get(), id, displayId);
    if (socket) {
        ORV_LOG_DEBUG(getLogPrefix() + "Connected video socket");
    } else {
        logError(getLogPrefix() + "Can't connect video socket");
    }
    return socket;
}

// --- the event loop ---------------------------------------------------------

void NativeClientServerProxy::threadLoop() {
    ORV_THREAD_CHECKPOINT(1);
    firstConnectionPending.store(false);
    startWebClientReceiver();
    std::string disconnectReason;
    while (isRunning()) {
        ORV_THREAD_CHECKPOINT(1);
        BaseEvent* event = waitForEvent();
        if (event == nullptr) {
            ORV_LOG_DEBUG(getLogPrefix() + "Thread read empty message");
            continue;
        }
        try {
            handleEvent(event, disconnectReason);
        } catch (const Poco::Exception& e) {
            logError(getLogPrefix() + "Error handling " + event->name() + ": " + e.displayText());
        } catch (const std::exception& e) {
            logError(getLogPrefix() + "Error handling " + event->name() + ": " + e.what());
        }
        event->release();
    }

    ORV_THREAD_CHECKPOINT(1);
    ORV_LOG_DEBUG(getLogPrefix() + "Terminating");
    shutdownSessions();
    stopReceiveThreads();
    stopSenderThread();
    ORV_LOG_DEBUG(getLogPrefix() + "Updating NativeClient");
    NativeClient* owner = owner_ != nullptr ? owner_ : NativeClient::instance();
    owner->postEvent(new NativeClientServerSessionFinishedEvent(disconnectReason, getName()));
    closeSockets();
    ORV_LOG_DEBUG(getLogPrefix() + "Exiting");
}

void NativeClientServerProxy::shutdownSessions() {
    const int screens = parameters_.numScreens.load();
    for (int i = 0; i < screens && i < MAX_SERVER_SCREENS; ++i) {
        if (sessions_[static_cast<std::size_t>(i)])
            sessions_[static_cast<std::size_t>(i)]->postEvent(
                new NativeClientScreenSessionFinishedEvent("Session shutdown", i));
    }
    for (auto& session : sessions_) {
        if (session) session->triggerLoop();
    }
    for (auto& session : sessions_) session.reset();
}

void NativeClientServerProxy::handleEvent(BaseEvent* event, std::string& disconnectReason) {
    switch (event->type()) {
    case EVENT_DECODER_OUT_OF_SYNC: {
        const int screen = static_cast<NativeClientDecoderOutOfSyncEvent*>(event)->screenId;
        ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(screen) + " lost decoding sync");
        sendResync(screen);
        break;
    }
    case EVENT_CTRL_FRAME: {
        auto* frame = dynamic_cast<NativeClientSourcedFrameEvent*>(event);
        if (frame == nullptr) {
            // Only the proxy's own receive threads know where a message came from.
            logError(getLogPrefix() + "Message of unknown origin refused");
        } else if (frame->message.valid) {
            if (!dispatchMessage(frame->message, frame->source))
                ORV_LOG_DEBUG_C(LOG_OTHER,
                                getLogPrefix() + "Error processing message: " + frame->message.toLogString());
        }
        if (tunnel_ && tunnel_->hasEnded()) {
            logNotice("Tunnel to peer collapsed, cleaning up ...");
            tunnel_->stopTunnel();
            tunnel_.reset();
        }
        break;
    }
    case EVENT_ERROR_DETECTED:
    case EVENT_SOCKET_FAILED:
    case EVENT_SERVER_DISCONNECT_MSG: {
        auto* error = static_cast<NativeClientErrorEvent*>(event);
        if (error->screenId == -1) {
            logNotice(getLogPrefix() + "Disconnecting from server. Message \"" + error->text + "\"");
            if (event->type() == EVENT_SERVER_DISCONNECT_MSG) disconnectReason = error->text;
            requestStop();
        } else if (NativeClientSession* session = getSession(error->screenId)) {
            session->postEvent(new NativeClientScreenSessionFinishedEvent("Session shutdown", error->screenId));
            ORV_LOG_DEBUG(getLogPrefix() + "Dispatched error event to session " + std::to_string(error->screenId));
        } else {
            ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(error->screenId) +
                          " already down, ignoring event");
        }
        break;
    }
    case EVENT_SCREEN_SESSION_FINISHED: {
        auto* finished = static_cast<NativeClientScreenSessionFinishedEvent*>(event);
        const int screen = finished->screenId;
        ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(screen) + " disconnected from server");
        if (NativeClientSession* session = getSession(screen)) {
            session->triggerLoop();
            sessions_[static_cast<std::size_t>(screen)].reset();
            ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(screen) + " cleaned");
        } else {
            ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(screen) + " already removed");
        }
        if (parameters_.numScreens.load() == 1) {
            if (!finished->reason.empty()) disconnectReason = finished->reason;
            ORV_LOG_DEBUG(getLogPrefix() + "Logging out");
            requestStop();
        }
        break;
    }
    case EVENT_SCREEN_CLOSED: {
        const int screen = static_cast<NativeClientScreenClosedEvent*>(event)->screenId;
        ORV_LOG_DEBUG(getLogPrefix() + "Received screen-closed event for screen " + std::to_string(screen));
        if (NativeClientSession* session = getSession(screen)) {
            session->postEvent(new NativeClientScreenSessionFinishedEvent("Session shutdown", screen));
            ORV_LOG_DEBUG(getLogPrefix() + "Dispatched screen-closed event to session " + std::to_string(screen));
        } else {
            ORV_LOG_DEBUG(getLogPrefix() + "Session " + std::to_string(screen) + " already down, ignoring event");
        }
        break;
    }
    default:
        ORV_LOG_DEBUG(getLogPrefix() + "Event not handled: " + event->name());
        break;
    }
}

// --- the dispatcher ---------------------------------------------------------

bool NativeClientServerProxy::dispatchMessage(const OrvMessage& message, MessageSource source) {
    const int formatVersion = parameters_.messageFormatVersion.load();
    if (formatVersion != ORV_MESSAGE_FORMAT_VERSION) {
        logCritical("Message format version mismatch, received '" + std::to_string(formatVersion) +
                    "', client supports '" + std::to_string(ORV_MESSAGE_FORMAT_VERSION) + "'");
        return false;
    }
    if (!message.has(ORV_MSG_TYPE)) {
        logCritical("Message type missing, " + message.toLogString());
        return false;
    }
    int type;
    try {
        type = message.getInt(ORV_MSG_TYPE);
    } catch (...) {
        logError("Retrieved invalid value for " + ORV_MSG_TYPE + " (ORV_MSG_TYPE)");
        return false;
    }
    if (type != MSG_SVR_STAT_REQUEST && type != MSG_MU_SVR_KBM_CTRL)
        ORV_LOG_DEBUG(getLogPrefix() + "Processing " + message.toLogString() + ", type " + std::to_string(type));
    if (!isAcceptedSender(type, source)) {
        logError(getLogPrefix() + "Message (type '" + std::to_string(type) + "') from the " + sourceName(source) +
                 " refused");
        return false;
    }
    try {
        return dispatchByType(type, message);
    } catch (...) {
        logError(getLogPrefix() + "Error processing request (type '" + std::to_string(type) + "')");
        return false;
    }
}

bool NativeClientServerProxy::dispatchByType(int type, const OrvMessage& message) {
    switch (type) {
    case MSG_CLNT_VIDEO_SETUP:
    case MSG_SVR_VS_PARAM:
    case MSG_SVR_ERROR:
    case MSG_SVR_STAT_REQUEST:
        return handleSessionMessage(type, message);
    case MSG_CLNT_CLOSE: {
        const int screens = parameters_.numScreens.load();
        for (int i = 0; i < screens && i < MAX_SERVER_SCREENS; ++i) {
            if (NativeClientSession* session = getSession(i))
                session->postEvent(new NativeClientScreenSessionFinishedEvent("Client closed", i));
        }
        return true;
    }
    case MSG_SVR_CLNT_ID: {
        ORV_LOG_DEBUG(getLogPrefix() + "Received client id");
        const bool compatible = checkVersions(message);
        if (compatible && vhIntegrationEnabled.load()) setupVHTunnel();
        updateWebClient(NativeClient::buildFeaturesMessage(), true);
        return compatible;
    }
    case MSG_SVR_SERVER_PARAM:
        if (!handleServerParameter(message)) {
            ORV_LOG_DEBUG(getLogPrefix() + "Error parsing server parameter");
            requestStop();
            return false;
        }
        ORV_LOG_DEBUG(getLogPrefix() + "Received server parameter");
        relabelCanvases();
        ORV_LOG_DEBUG(getLogPrefix() + "Server parameter evaluated");
        return true;
    case MSG_MU_SVR_KBM_CTRL:
        return handleControlRequest(message);
    case MSG_SVR_COPY_DATA:
        if (handleCopyData(message)) return true;
        ORV_LOG_DEBUG_C(LOG_COPY, getLogPrefix() + "Error parsing copy data message");
        return false;
    case MSG_TUN_CTRL:
        return handleTunnelControl(message);
    case MSG_VH_LIST_DEVICES:
    case MSG_VH_CONNECT_DEVICE:
    case MSG_VH_DISCONNECT_DEVICE:
        return handleUsbMessage(type, message);
    case MSG_AUTOSYNC_CONTROL:
        if (handleAutoSyncControl(message)) return true;
        ORV_LOG_DEBUG(getLogPrefix() + "Error parsing auto-sync message");
        return false;
    case MSG_PASTE_LOCAL_CLIPBOARD:
        if (!parameters_.pasteEnabled.load()) {
            ORV_LOG_DEBUG_C(LOG_PASTE, getLogPrefix() + "Paste disabled, local clipboard not sent");
            return false;
        }
        return pasteLocalClipboard();
    default:
        logError(getLogPrefix() + "Message (type '" + std::to_string(type) + "' not handled " +
                 message.toLogString());
        return false;
    }
}

void NativeClientServerProxy::relabelCanvases() {
    if (parameters_.numScreens.load() == 1) {
        if (!relabelCanvas(-1, 0)) relabelCanvas(-42, 0);
    } else {
        relabelCanvas(-1, -42);
    }
}

bool NativeClientServerProxy::handleSessionMessage(int type, const OrvMessage& message) {
    if (message.isNull(ORV_MSG_SCREEN_ID)) {
        logCritical(getLogPrefix() + "Session id missing: " + message.toLogString());
        return false;
    }
    int id;
    try {
        id = message.getInt(ORV_MSG_SCREEN_ID);
    } catch (...) {
        logError(getLogPrefix() + "Retrieved invalid value for " + ORV_MSG_SCREEN_ID + " (ORV_MSG_SCREEN_ID)");
        return false;
    }
    ORV_LOG_TRACE(getLogPrefix() + "Received message " + messageTypeName(type) + " for session " +
                  std::to_string(id));
    NativeClientSession* session = getSession(id);
    switch (type) {
    case MSG_CLNT_VIDEO_SETUP: {
        if (session != nullptr) {
            logError(getLogPrefix() + "Session already initialized " + std::to_string(id));
            return false;
        }
        if (id < 0 || id >= parameters_.numScreens.load() || id >= MAX_SERVER_SCREENS) {
            logError("Too many sessions allocated, current request: " + std::to_string(id));
            return false;
        }
        auto created = std::make_unique<NativeClientSession>(this, id);
        created->start(-1);
        created->postEvent(new NativeClientJSONDataFrameEvent(message, "Session id"));
        sessions_[static_cast<std::size_t>(id)] = std::move(created);
        return true;
    }
    case MSG_SVR_VS_PARAM:
        if (session == nullptr) {
            logError(getLogPrefix() + "Can't find session " + std::to_string(id));
            return false;
        }
        if (!session->hasVideoSocket()) {
            ORV_LOG_DEBUG(getLogPrefix() + "Connecting video socket to server for session " + std::to_string(id));
            std::unique_ptr<OrvWebSocket> socket = connectVideoSocket(id);
            if (!socket) {
                ORV_THREAD_CHECKPOINT(1);
                logError(getLogPrefix() + "Error connecting video connection to server");
                requestStop();
                return false;
            }
            session->setVideoSocket(std::move(socket));
        }
        session->postEvent(new NativeClientJSONDataFrameEvent(message, "VS parameter"));
        return true;
    case MSG_SVR_STAT_REQUEST:
        if (session == nullptr) {
            ORV_LOG_DEBUG(getLogPrefix() + "Couldn't find session " + std::to_string(id));
            return false;
        }
        session->postEvent(new NativeClientJSONDataFrameEvent(message, "Session message"));
        return true;
    default:  // MSG_SVR_ERROR
        postEvent(new NativeClientScreenSessionFinishedEvent("Server error", id));
        if (id < 0) return true;
        if (session == nullptr) {
            ORV_LOG_DEBUG(getLogPrefix() + "Can't find session " + std::to_string(id));
            return false;
        }
        session->postEvent(new NativeClientScreenSessionFinishedEvent("Server error", id));
        return true;
    }
}

bool NativeClientServerProxy::handleTunnelControl(const OrvMessage& message) {
    ORV_LOG_DEBUG_C(LOG_VH, getLogPrefix() + "Received message " + message.toLogString());
    if (message.isNull(ORV_TUN_ID)) {
        logCritical(getLogPrefix() + "ORV_TUN_ID value missing, " + message.toLogString());
        return false;
    }
    const std::string tunnelId = message.getString(ORV_TUN_ID);
    if (message.isNull(ORV_TUN_CMD)) {
        logCritical(getLogPrefix() + "ORV_TUN_CMD value missing, " + message.toLogString());
        return false;
    }
    int command;
    try {
        command = message.getInt(ORV_TUN_CMD);
    } catch (...) {
        logError(getLogPrefix() + "Retrieved invalid value for " + ORV_TUN_CMD + " (ORV_TUN_CMD)");
        return false;
    }
    if (command == 0) return setupTunnel(TUNNEL_TYPE_SERVER, tunnelId, configVirtualHereServerPort.get(),
                                         configVirtualHereClientPort.get());
    if (command == 1) {
        if (!tunnel_) {
            logError(getLogPrefix() + "Tunnel not connected");
            return false;
        }
        logNotice(getLogPrefix() + "Disconnecting tunnel to server");
        tunnel_->stopTunnel();
        tunnel_.reset();
        return true;
    }
    logError(getLogPrefix() + "Retrieved invalid value " + std::to_string(command) + " for " + ORV_TUN_CMD +
             " (ORV_TUN_CMD)");
    return false;
}

bool NativeClientServerProxy::handleUsbMessage(int type, const OrvMessage& message) {
    ORV_LOG_DEBUG_C(LOG_VH, getLogPrefix() + "Received VirtualHere control message " + messageTypeName(type) + ": " +
                                message.toLogString());
    if (!vhIntegrationEnabled.load()) return false;
    if (!isVHProxyRunning()) {
        ORV_LOG_DEBUG_C(LOG_VH, getLogPrefix() + "Starting 'vhproxy service'");
        launchVHProxy();
    }
    return handleVHMessage(message);
}

// --- version checks and client identity -------------------------------------

bool NativeClientServerProxy::checkVersions(const OrvMessage& message) {
    std::string protocolText = "-1.-1";
    if (message.has(ORV_NET_PROTOCOL_VERSION)) {
        protocolText = message.getString(ORV_NET_PROTOCOL_VERSION);
    } else {
        logCritical(getLogPrefix() + "Protocol version missing in message, " + message.toLogString());
    }
    int major = -1;
    int minor = -1;
    parseProtocolVersion(protocolText, major, minor);
    parameters_.messageFormatVersion = major;
    parameters_.protocolMinorVersion = minor;

    std::string serverVersion = "-1.-1";
    if (message.has(ORV_SVR_VERSION)) {
        serverVersion = message.getString(ORV_SVR_VERSION);
    } else {
        logCritical(getLogPrefix() + "Server version missing in message, " + message.toLogString());
    }
    int serverMajor = -1;
    int serverMinor = -1;
    int serverPatch = -1;
    parseVersion(serverVersion, serverMajor, serverMinor, serverPatch);
    parameters_.serverMajorVersion = serverMajor;
    parameters_.serverMinorVersion = serverMinor;

    if (major != ORV_MESSAGE_FORMAT_VERSION) {
        logCritical(getLogPrefix() + "Server version \"" + serverVersion + "\" is not compatible with client version \"" +
                    CLIENT_VERSION + "\"");
        ORV_LOG_DEBUG(getLogPrefix() + "Server network protocol version \"" + protocolText +
                      "\" is not compatible with client network protocol version \"" + CLIENT_PROTOCOL_VERSION + "\"");
        postEvent(new NativeClientErrorEvent("Connection to server not supported, please upgrade client", -1));
        return false;
    }
    if (minor == CLIENT_PROTOCOL_MINOR) {
        ORV_LOG_TRACE(std::string("Protocol versions: client ") + CLIENT_PROTOCOL_VERSION + ", server: " +
                      std::to_string(major) + "." + std::to_string(minor));
    } else if (vhIntegrationEnabled.load()) {
        logWarning(std::string("Protocol version mismatch client: ") + CLIENT_PROTOCOL_VERSION + ", server " +
                   protocolText + ", server version " + serverVersion);
        logWarning("Disabling USB integration");
        disableVirtualHereIntegration("Protocol version mismatch");
        setVHIntegrationError(VH_ERROR_PROTOCOL_MISMATCH);
    }
    if (serverVersion != getVersionString()) logNotice("Connected to server with version " + serverVersion);
    if (message.has(ORV_CLIENT_SVR_BUILD_OS))
        ORV_LOG_DEBUG("Server build '" + message.getString(ORV_CLIENT_SVR_BUILD_OS) + "'");
    if (message.has(ORV_CLIENT_SVR_OS)) logNotice("Server OS '" + message.getString(ORV_CLIENT_SVR_OS) + "'");
    if (message.has(ORV_SVR_VIDEO_PAUSED)) {
        try {
            parameters_.videoPaused = message.getBool(ORV_SVR_VIDEO_PAUSED);
        } catch (...) {
            logError("Retrieved invalid value for " + ORV_SVR_VIDEO_PAUSED + " (ORV_SVR_VIDEO_PAUSED)");
            return false;
        }
    } else {
        logCritical("Information about video state (video paused?) missing in message, " + message.toLogString());
    }
    if (message.has(ORV_CLIENT_ID)) {
        const std::string serverId = message.getString(ORV_CLIENT_ID);
        // The id goes into the paths of every later socket of this connection.
        if (isValidClientId(serverId)) {
            std::lock_guard<std::mutex> lock(clientIdMutex_);
            clientId_ = serverId;
        } else {
            logError("Retrieved invalid value for " + ORV_CLIENT_ID + " (ORV_CLIENT_ID), keeping the page's id");
        }
    } else {
        logCritical("ClientID missing in message, " + message.toLogString());
    }
    if (message.has(ORV_CLIENT_IS_HOST)) clientIsHost_ = message.getBool(ORV_CLIENT_IS_HOST);
    return true;
}

// --- server parameters, control requests, auto-sync, USB warning ------------

bool NativeClientServerProxy::handleServerParameter(const OrvMessage& message) {
    const bool ok = parameters_.applyServerParameters(message, getLogPrefix());
    // The USB support keeps its allow list per registered connection, from
    // this connection's stored values; a missing key leaves them as they were.
    setVHServerParameters(this, message.has(ORV_SVR_PARAM_ALLOWED_USBDEVS), parameters_.usbAllowList(),
                          message.has(ORV_SVR_PARAM_SHOW_ALL_USBDEVS), parameters_.showAllUsbDevices.load());
    return ok;
}

bool NativeClientServerProxy::handleControlRequest(const OrvMessage& message) {
    if (message.isNull(ORV_MU_SVR_HAS_KBM_VAL)) {
        logCritical("Control-request value missing, " + message.toLogString());
        return false;
    }
    try {
        parameters_.hasKbmControl = message.getBool(ORV_MU_SVR_HAS_KBM_VAL);
    } catch (...) {
        logError("Retrieved invalid value for " + ORV_MU_SVR_HAS_KBM_VAL + " (ORV_MU_SVR_HAS_KBM_VAL)");
        return false;
    }
    return true;
}

bool NativeClientServerProxy::handleAutoSyncControl(const OrvMessage& message) {
    ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Received clipBoard AutoSync control message from client");
    if (message.isNull(ORV_NATIVE_CLIENT_AUTOSYNC)) {
        logCritical("Auto-sync message value missing, " + message.toLogString());
        return false;
    }
    try {
        const bool previous = parameters_.clientAutoSync.load();
        const bool on = message.getBool(ORV_NATIVE_CLIENT_AUTOSYNC);
        parameters_.clientAutoSync = on;
        if (on != previous) {
            if (on) {
                startClipboardMonitor();
                ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Actived ClipBoard AutoSync");
            } else {
                stopClipboardMonitor();
                ORV_LOG_DEBUG_C(LOG_COPY | LOG_PASTE, "Deactived ClipBoard AutoSync");
            }
        }
    } catch (...) {
        logError("Retrieved invalid value for " + ORV_NATIVE_CLIENT_AUTOSYNC + " (ORV_NATIVE_CLIENT_AUTOSYNC)");
        return false;
    }
    sendToServer(message.toString(), "Clipboard AutoSync status", true);
    return true;
}

void NativeClientServerProxy::warnUsbModuleVersion() {
    int code = 0;
    std::string text;
    if (isVHIntegrationError(VH_ERROR_LIBRARY_MISMATCH)) {
        code = 1;
        text = "Update Ubo Skylattice Client USB Module to version " + getVersionString() + " to enable USB Forwarding.";
    } else if (isVHIntegrationError(VH_ERROR_PROTOCOL_MISMATCH)) {
        code = 2;
        text = "Ubo Skylattice must be updated to version 13.1 or later to enable USB Forwarding";
    }
    if (code != 0) {
        ORV_LOG_DEBUG("Sending warning to web-client: " + text);
        sendClientUpdate(code, text, 6000);
    }
    usbWarningGiven_ = true;
}

// --- server clipboard and resync --------------------------------------------

bool NativeClientServerProxy::handleCopyData(const OrvMessage& message) {
    if (!parameters_.copyEnabled.load()) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Copy disabled, ignoring received buffer");
        return false;
    }
    const bool numberMissing = message.isNull(ORV_SVR_COPY_FRAG_NUM);
    const bool totalMissing = message.isNull(ORV_SVR_COPY_FRAG_TOTAL);
    if (numberMissing || totalMissing) {
        ORV_LOG_CRITICAL_C(LOG_COPY, "Copy data message incomplete, " + message.toLogString());
        if (numberMissing) ORV_LOG_DEBUG_C(LOG_COPY, "ORV_SVR_COPY_FRAG_NUM is missing: " + ORV_SVR_COPY_FRAG_NUM);
        if (totalMissing)
            ORV_LOG_DEBUG_C(LOG_COPY, "ORV_SVR_COPY_FRAG_TOTAL is missing: " + ORV_SVR_COPY_FRAG_TOTAL);
        return false;
    }
    int number;
    int total;
    try {
        number = message.getInt(ORV_SVR_COPY_FRAG_NUM);
        total = message.getInt(ORV_SVR_COPY_FRAG_TOTAL);
    } catch (...) {
        ORV_LOG_ERROR_C(LOG_COPY, "Retrieved invalid value " + message.toLogString());
        return false;
    }
    if (number == 0) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Copy data failed");
        copyBuffer_.clear();
        return false;
    }
    if (message.isNull(ORV_SVR_COPY_DATA)) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Copy failed");
        return false;
    }
    ORV_LOG_DEBUG_C(LOG_COPY, "Retrieved message " + message.toLogString());
    const Poco::Dynamic::Var value = message.get(ORV_SVR_COPY_DATA);
    if (!value.isString()) {
        logError("Failed to get Copy data, invalid value " + message.toLogString());
        copyBuffer_.clear();
        return false;
    }
    const std::string data = value.extract<std::string>();
    ORV_LOG_DEBUG_C(LOG_COPY, "Copy data fragment received: " + std::to_string(number) + "/" + std::to_string(total) +
                                  ", size " + std::to_string(data.size()));
    std::string text;
    switch (copyBuffer_.add(number, total, data, text)) {
    case NativeClientCopyBuffer::Result::Refused:
        ORV_LOG_ERROR_C(LOG_COPY, "Copy data fragment " + std::to_string(number) + "/" + std::to_string(total) +
                                      " out of order, transfer dropped");
        return false;
    case NativeClientCopyBuffer::Result::TooLarge:
        ORV_LOG_ERROR_C(LOG_COPY, "Copy data above " + std::to_string(copyBuffer_.maxBytes()) +
                                      " bytes at fragment " + std::to_string(number) + "/" + std::to_string(total) +
                                      ", transfer dropped");
        return false;
    case NativeClientCopyBuffer::Result::Taken:
        return true;
    case NativeClientCopyBuffer::Result::Complete:
        break;
    }
    setLocalClipboard(text);
    if (!parameters_.autoSyncNotifications.load() && parameters_.serverAutoSync.load() &&
        parameters_.clientAutoSync.load()) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Not sending copy ack to web client");
    } else {
        ORV_LOG_DEBUG_C(LOG_COPY, "Sending copy ack to web client");
        updateWebClient(OrvMessage(MSG_COPY_ACK).toString(), false);
    }
    return true;
}

bool NativeClientServerProxy::sendResync(int screenId) {
    ORV_LOG_DEBUG(getLogPrefix() + "Sending resync signal");
    OrvMessage resync(MSG_CLNT_RESYNC);
    resync.setInteger(ORV_MSG_SCREEN_ID, screenId);
    sendToServer(resync.toString(), "Send resync", true);
    return true;
}

// --- tunnels ----------------------------------------------------------------

bool NativeClientServerProxy::setupTunnel(int type, const std::string& tunnelId, int serverPort, int clientPort) {
    if (static_cast<unsigned>(type) > 1) {
        logError(getLogPrefix() + "Retrieved invalid value " + std::to_string(type) + " for " +
                 ORV_SVR_TUNNEL_SETUP_TYPE + " (ORV_TUN_TYPE)");
        return false;
    }
    if (tunnel_) return true;
    if (serverPort == clientPort) {
        ORV_LOG_DEBUG(getLogPrefix() + "Setting up tunnel to server to forward port " + std::to_string(serverPort));
    } else {
        ORV_LOG_DEBUG(getLogPrefix() + "Setting up tunnel to server to forward port " + std::to_string(serverPort) +
                      " to " + std::to_string(clientPort));
    }
    std::unique_ptr<OrvWebSocket> socket = connectTunnelSocket(type, tunnelId, serverPort, clientPort);
    if (!socket) {
        logError(getLogPrefix() + "Can't connect tunnel websocket, ports " + std::to_string(serverPort) + "/" +
                 std::to_string(clientPort));
        return false;
    }
    tunnel_ = makeTunnel(type, clientId(), tunnelId, type == TUNNEL_TYPE_SERVER ? serverPort : clientPort,
                         std::move(socket));
    if (!tunnel_) {
        logError(getLogPrefix() + "Tunnels are not available on this client");
        return false;
    }
    ORV_LOG_DEBUG_C(LOG_VH, getLogPrefix() + "Tunnel '" + tunnelId + "' is setup at ports " +
                                std::to_string(serverPort) + "/" + std::to_string(clientPort));
    return true;
}

bool NativeClientServerProxy::setupVHTunnel() {
    if (!clientIsHost_.load()) {
        ORV_LOG_DEBUG("VH integration disabled, as client is not host");
        return true;
    }
    if (tunnel_) return true;
    const std::string tunnelId = "VHTun-" + std::to_string(vhTunnelCounter.fetch_add(1) + 1);
    const int serverPort = configVirtualHereServerPort.get();
    logNotice(getLogPrefix() + "Setting up VH tunnel to server to forward port " + std::to_string(serverPort) + " (" +
              tunnelId + ")");
    const bool ok = setupTunnel(TUNNEL_TYPE_SERVER, tunnelId, serverPort, configVirtualHereClientPort.get());
    if (ok) signalVHTunnelStarted();
    return ok;
}

std::unique_ptr<OrvWebSocket> NativeClientServerProxy::connectTunnelSocket(int type, const std::string& tunnelId,
                                                                           int serverPort, int clientPort) {
    if (!serverConnection_) return nullptr;
    return connectTunnelWebSocket(serverConnection_.get(), clientId(), type, tunnelId, serverPort, clientPort);
}

}  // namespace orv
