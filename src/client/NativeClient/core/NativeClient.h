// The client's central event thread: the one object that creates, connects,
// replaces and deletes the server connection (at most one at a time).
//
// A js-bridge connection (code 6) replaces the current connection by a new
// one for the page's client id; a finished connection (code 9 naming it) is
// deleted; a closed window (code 10) is relayed to the connection; the exit
// event (code 9 with the reason "NativeClientExit" and no proxy id) deletes
// the connection and ends the thread. Other codes are released unread.
//
// Those three codes are control events: they are never dropped for a full
// queue, so an exit always ends the thread and every connection is deleted.
// Post them through a NativeClient pointer (postEvent below); posting after
// the thread has ended releases the event (closing the socket it carries).
//
// Ownership: the object owns the current proxy; it owns a posted event until
// it has handled or dropped it. instance() is never deleted.
//
// Threading: every operation but threadLoop may be called from any thread.
// The proxy pointer is guarded by one recursive lock, held while a proxy is
// deleted, compared, relayed to or sent through, so a caller sees no proxy or
// a complete one. The server address and the CSRF token are guarded texts.
// Only the event thread creates, connects and deletes proxies, in event order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/OrvEventThread.h"
#include "common/core/OrvMutex.h"

namespace orv {

class NativeClientServerProxy;

class NativeClient : public OrvEventThread {
public:
    /// Makes the proxy of a new connection for the server address.
    using ServerProxyFactory = std::function<std::unique_ptr<NativeClientServerProxy>(const std::string& serverUrl)>;

    /// The process's object, created (not started) on first use from any thread.
    static NativeClient* instance();

    /// A central event thread named "NativeClient", not started, server
    /// address "unconnected", no proxy, empty CSRF token.
    NativeClient();
    /// stopNativeClient, then releases the events still waiting.
    ~NativeClient() override;

    /// Queues the event. Codes 6, 9 and 10 are always queued (and taken before
    /// any other code) while the thread has not ended; after its end they are
    /// released and the result is false. Other codes take the standard queue,
    /// which drops them when full.
    bool postEvent(BaseEvent* event);

    /// The server address each new proxy receives (a copy).
    void setServerUrl(const std::string& url);
    std::string getServerUrl() const;
    /// The page's CSRF token for the connection's ticket requests.
    void setCsrfToken(const std::string& token);
    std::string getCsrfToken() const;

    /// Posts a screen-closed event (code 10); the result of the posting.
    bool screenClosed(int screenId);
    /// Sends one key message (type 2) through the current connection; true
    /// when a connection took it. Without one: the line "Not sending key,
    /// client not connected" (NET) and false.
    bool sendKey(const std::string& code, const std::string& key, bool keyUp, bool shift, bool ctrl, bool alt,
                 bool meta);
    /// Hands the local clipboard text to the current connection's paste.
    void sendClipboard(const std::string& clipboard);
    /// Runs `use` with the current proxy (null when there is none) under the
    /// proxy lock, which is tried in short steps while `keepWaiting` is true:
    /// a thread that a proxy's shutdown may be joining (the clipboard
    /// watcher) gives up instead of waiting for the lock that shutdown holds.
    /// False when it gave up without running `use`.
    bool withServerProxy(const std::function<void(NativeClientServerProxy*)>& use,
                         const std::function<bool()>& keepWaiting);
    /// The client's feature message (type 960) for the page, serialised.
    static std::string buildFeaturesMessage();
    /// Deletes the current proxy (joining its thread); its name, or "" when there was none.
    std::string shutdownServerProxy();
    /// Ends the thread: posts the exit event and joins the thread, which has
    /// deleted the proxy by then. Not from the event thread itself.
    void stopNativeClient();

    /// Replaces how proxies are made (the default makes a NativeClientServerProxy).
    void setServerProxyFactory(ServerProxyFactory factory);

    /// The event loop.
    void threadLoop() override;

private:
    /// The next control event, else the next queued event; null when woken
    /// to stop with nothing queued.
    BaseEvent* nextEvent();
    BaseEvent* takeControlEvent();
    void handleEvent(BaseEvent* event);
    void handleWebSocketConnected(BaseEvent* event);
    void handleServerSessionFinished(BaseEvent* event);
    void handleScreenClosed(BaseEvent* event);
    /// After the loop: handles an exit event still waiting, drops the other
    /// control events, refuses later ones and deletes a proxy that is left.
    void finishControlEvents();

    mutable std::mutex textMutex_;
    std::string serverUrl_;
    std::string csrfToken_;

    OrvMutex serverProxyMutex_;
    std::unique_ptr<NativeClientServerProxy> serverProxy_;
    ServerProxyFactory proxyFactory_;

    std::mutex controlMutex_;
    std::deque<BaseEvent*> controlEvents_;
    bool controlClosed_ = false;
};

}  // namespace orv
