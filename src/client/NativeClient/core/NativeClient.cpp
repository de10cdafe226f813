#include "client/NativeClient/core/NativeClient.h"

#include <exception>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>

#include "client/NativeClient/core/ClientInitialization.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "common/virtualhere/VhIntegration.h"

namespace orv {

namespace {

constexpr int MSG_TYPE_CLNT_KEY = 2;
constexpr int MSG_TYPE_NATIVE_CLIENT_FEATURES = 960;

constexpr long long FEATURES_BASE = 0x400420;  // 0x20 | 0x400 | 0x400000
constexpr long long FEATURE_USB = 0x80;
constexpr long long FEATURE_LOSSLESS = 0x1;

const char* const EXIT_REASON = "NativeClientExit";

bool isControlCode(int code) {
    return code == EVENT_WEBSOCKET_CONNECTED || code == EVENT_SERVER_SESSION_FINISHED || code == EVENT_SCREEN_CLOSED;
}

bool isExitEvent(BaseEvent* event) {
    if (event->type() != EVENT_SERVER_SESSION_FINISHED) return false;
    auto* finished = static_cast<NativeClientServerSessionFinishedEvent*>(event);
    return finished->proxyId.empty() && finished->reason == EXIT_REASON;
}

}  // namespace

NativeClient* NativeClient::instance() {
    static NativeClient* const object = new NativeClient;
    return object;
}

NativeClient::NativeClient() : OrvEventThread(false), serverUrl_("unconnected") {
    setName("NativeClient");
    proxyFactory_ = [](const std::string& serverUrl) {
        return std::make_unique<NativeClientServerProxy>(serverUrl);
    };
}

NativeClient::~NativeClient() {
    try {
        stopNativeClient();
    } catch (...) {
        std::terminate();
    }
    std::deque<BaseEvent*> left;
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        left.swap(controlEvents_);
    }
    for (BaseEvent* event : left) event->release();
}

bool NativeClient::postEvent(BaseEvent* event) {
    if (event == nullptr || !isControlCode(event->type())) return OrvEventThread::postEvent(event);
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        if (!controlClosed_) {
            controlEvents_.push_back(event);
            queued = true;
        }
    }
    if (!queued) {
        event->release();
        return false;
    }
    // The wake-up. A full queue refuses it, but then the loop has events to
    // wake for, and it takes control events first.
    OrvEventThread::postEvent(nullptr);
    return true;
}

void NativeClient::setServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(textMutex_);
    serverUrl_ = url;
}

std::string NativeClient::getServerUrl() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return serverUrl_;
}

void NativeClient::setCsrfToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(textMutex_);
    csrfToken_ = token;
}

std::string NativeClient::getCsrfToken() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return csrfToken_;
}

bool NativeClient::screenClosed(int screenId) { return postEvent(new NativeClientScreenClosedEvent(screenId)); }

bool NativeClient::sendKey(const std::string& code, const std::string& key, bool keyUp, bool shift, bool ctrl,
                           bool alt, bool meta) {
    OrvMessage message(MSG_TYPE_CLNT_KEY);
    message.setString(ORV_KEY_KEY, key);
    message.setInteger(ORV_KEY_KU16, 0);
    message.setString(ORV_KEY_CODE, code);
    message.setString(ORV_KEY_EVENT, keyUp ? ORV_KEY_UP : ORV_KEY_DOWN);
    message.setString(ORV_KEY_OS, "Linux");
    message.setInteger(ORV_KEY_MODS, (alt ? 1 : 0) + (ctrl ? 2 : 0) + (meta ? 4 : 0) + (shift ? 8 : 0));

    OrvScopedLock lock(&serverProxyMutex_);
    if (serverProxy_) return serverProxy_->sendToServer(message.toString(), "keyEvent", false);
    ORV_LOG_DEBUG_C(LOG_NET, "Not sending key, client not connected");
    return false;
}

void NativeClient::sendClipboard(const std::string& clipboard) {
    OrvScopedLock lock(&serverProxyMutex_);
    if (serverProxy_) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Sending local clipboard to server");
        serverProxy_->pasteToServer(clipboard);
    } else {
        ORV_LOG_DEBUG_C(LOG_PASTE, "Client not connected (sendClipboard)");
    }
}

bool NativeClient::withServerProxy(const std::function<void(NativeClientServerProxy*)>& use,
                                   const std::function<bool()>& keepWaiting) {
    for (;;) {
        OrvScopedTryLock lock(&serverProxyMutex_, 10);
        if (lock.held()) {
            use(serverProxy_.get());
            return true;
        }
        if (!keepWaiting()) return false;
    }
}

std::string NativeClient::buildFeaturesMessage() {
    Poco::JSON::Array::Ptr encodings = new Poco::JSON::Array;
    bool lossless = false;
    for (const EncodingSpec& spec : supportedEncodingSpecs) {
        const std::string text = encodingSpecToString(spec);
        encodings->add(text);
        if (text == "9,125,8" || text == "6,6,8") lossless = true;
    }
    if (lossless) ORV_LOG_DEBUG_C(LOG_LOSSLESS, "NativeClient feature: lossless");

    OrvMessage message(MSG_TYPE_NATIVE_CLIENT_FEATURES);
    message.setArray(ORV_VCONF_LIST, encodings);
    message.setString(ORV_VCONF, configEncoding.get());

    long long features = FEATURES_BASE;
    if (vhIntegrationEnabled.load()) {
        ORV_LOG_DEBUG_C(LOG_VH, "NativeClient feature: VirtualHere integration");
        features |= FEATURE_USB;
    } else {
        ORV_LOG_WARNING_C(LOG_VH, "NativeClient feature: VirtualHere integration (disabled)");
    }
    if (lossless) features |= FEATURE_LOSSLESS;
    message.setInteger(ORV_NATIVE_CLIENT_FEATURES, features);

    const std::string text = message.toString();
    ORV_LOG_DEBUG("Supported features/encodings: " + text);
    return text;
}

std::string NativeClient::shutdownServerProxy() {
    OrvScopedLock lock(&serverProxyMutex_);
    if (!serverProxy_) {
        ORV_LOG_TRACE(getName() + ": ServerProxy already terminated");
        return std::string();
    }
    const std::string name = serverProxy_->getName();
    serverProxy_.reset();
    ORV_LOG_DEBUG(getName() + ": ServerProxy '" + name + "' shutdown");
    return name;
}

void NativeClient::stopNativeClient() {
    ORV_LOG_DEBUG("Stopping NativeClient");
    postEvent(new NativeClientServerSessionFinishedEvent(EXIT_REASON, std::string()));
    triggerLoop();
}

void NativeClient::setServerProxyFactory(ServerProxyFactory factory) {
    OrvScopedLock lock(&serverProxyMutex_);
    proxyFactory_ = std::move(factory);
}

void NativeClient::threadLoop() {
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        controlClosed_ = false;
    }
    while (isRunning()) {
        BaseEvent* event = nextEvent();
        if (event == nullptr) {
            ORV_LOG_DEBUG(getName() + ": Read empty message");
            requestStop();
            break;
        }
        handleEvent(event);
        event->release();
    }
    finishControlEvents();
    ORV_LOG_DEBUG(getName() + ": Exit main loop");
}

BaseEvent* NativeClient::nextEvent() {
    for (;;) {
        if (BaseEvent* control = takeControlEvent()) return control;
        if (BaseEvent* event = waitForEvent()) return event;
        // A wake-up whose control event was taken already, or the stop's.
        if (!isRunning()) return nullptr;
    }
}

BaseEvent* NativeClient::takeControlEvent() {
    std::lock_guard<std::mutex> lock(controlMutex_);
    if (controlEvents_.empty()) return nullptr;
    BaseEvent* event = controlEvents_.front();
    controlEvents_.pop_front();
    return event;
}

void NativeClient::handleEvent(BaseEvent* event) {
    ORV_LOG_DEBUG(getName() + ": Processing " + event->name());
    try {
        switch (event->type()) {
        case EVENT_WEBSOCKET_CONNECTED:
            handleWebSocketConnected(event);
            break;
        case EVENT_SERVER_SESSION_FINISHED:
            handleServerSessionFinished(event);
            break;
        case EVENT_SCREEN_CLOSED:
            handleScreenClosed(event);
            break;
        default:
            break;
        }
    } catch (const Poco::Exception& e) {
        logError(getName() + ": Error processing " + event->name() + ": " + e.displayText());
    } catch (const std::exception& e) {
        logError(getName() + ": Error processing " + event->name() + ": " + e.what());
    }
}

void NativeClient::handleWebSocketConnected(BaseEvent* event) {
    auto* connected = static_cast<NativeClientWebSocketEvent*>(event);
    shutdownServerProxy();
    ORV_LOG_DEBUG(getName() + ": Received new js-bridge connection");

    ServerProxyFactory factory;
    {
        OrvScopedLock lock(&serverProxyMutex_);
        factory = proxyFactory_;
    }
    std::unique_ptr<NativeClientServerProxy> created = factory(getServerUrl());
    NativeClientServerProxy* proxy = created.get();
    if (proxy != nullptr) proxy->setOwner(this);
    {
        OrvScopedLock lock(&serverProxyMutex_);
        serverProxy_ = std::move(created);
    }
    // Only this thread deletes proxies, so `proxy` stays valid here.
    std::unique_ptr<OrvWebSocket> socket = std::move(connected->socket);
    bool ok = false;
    if (proxy != nullptr) {
        try {
            ok = proxy->connect(socket, connected->clientId, connected->pathPrefix);
        } catch (const Poco::Exception& e) {
            logError(getName() + ": " + e.displayText());
        }
    }
    if (!ok) {
        logError("Can't connect incoming request, ignoring it");
        if (socket) {
            try {
                socket->close(false);
            } catch (const Poco::Exception&) {
                // The page is gone already; deleting the socket below is all that is left.
            }
            socket.reset();
        }
        shutdownServerProxy();
        return;
    }
    ORV_LOG_DEBUG(getName() + ": New js-bridge connection connected, starting ServerProxy");
    proxy->start(-1);
}

void NativeClient::handleServerSessionFinished(BaseEvent* event) {
    auto* finished = static_cast<NativeClientServerSessionFinishedEvent*>(event);
    if (isExitEvent(event)) {
        ORV_LOG_DEBUG(getName() + ": NativeClient shutdown requested");
        shutdownServerProxy();
        requestStop();
        return;
    }
    OrvScopedLock lock(&serverProxyMutex_);
    if (!serverProxy_) {
        ORV_LOG_DEBUG(getName() + ": ServerProxy '" + finished->proxyId + "' shutdown requested, server already exited");
    } else if (serverProxy_->getName() == finished->proxyId) {
        const std::string name = shutdownServerProxy();
        std::string line = name.empty() ? ": Terminated" : ": Session " + name + " terminated";
        if (!finished->reason.empty()) line += ", reason \"" + finished->reason + "\"";
        ORV_LOG_DEBUG(getName() + line);
    } else {
        ORV_LOG_DEBUG(getName() + ": ServerProxy '" + finished->proxyId + "' shutdown requested, ServerProxy '" +
                      serverProxy_->getName() + "' running");
    }
}

void NativeClient::handleScreenClosed(BaseEvent* event) {
    auto* closed = static_cast<NativeClientScreenClosedEvent*>(event);
    OrvScopedLock lock(&serverProxyMutex_);
    if (!serverProxy_) return;
    ORV_LOG_DEBUG(getName() + ": Received screen closed event");
    serverProxy_->postEvent(new NativeClientScreenClosedEvent(closed->screenId));
}

void NativeClient::finishControlEvents() {
    std::deque<BaseEvent*> left;
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        controlClosed_ = true;
        left.swap(controlEvents_);
    }
    // A stop request can overtake the exit event; the exit still runs here.
    for (BaseEvent* event : left) {
        if (isExitEvent(event)) handleEvent(event);
        event->release();
    }
    bool proxyLeft;
    {
        OrvScopedLock lock(&serverProxyMutex_);
        proxyLeft = serverProxy_ != nullptr;
    }
    if (proxyLeft) shutdownServerProxy();
}

}  // namespace orv
