// Stands in for the server connection until it exists: a proxy that never connects.
//
// Only what the central event thread (NativeClient.h) calls is here, with the
// behaviour of "no server connection": connect() fails, sends are not taken.
// The calls are virtual so that a test can observe what the central event
// thread does with its proxy (NativeClient::setServerProxyFactory).
//
// Threading: constructed, connected, started and deleted on the central event
// thread; sendToServer and pasteToServer may be called from any thread while
// the owner keeps the proxy alive (NativeClient holds its proxy lock).
#pragma once

#include <memory>
#include <string>

#include "common/core/OrvEventThread.h"

namespace orv {

class OrvWebSocket;

class NativeClientServerProxy : public OrvEventThread {
public:
    /// A proxy for the server at `serverAddress`, named "Session <n>" with n
    /// counting every proxy of the process from 0.
    explicit NativeClientServerProxy(const std::string& serverAddress);
    /// Stops and joins a started thread.
    ~NativeClientServerProxy() override;

    /// Connects to the server for the page's `clientId`, with the server path
    /// prefix of the page's request. True when connected: the proxy has then
    /// taken `bridgeSocket` (the pointer is null). False: the socket is still
    /// the caller's, and the caller deletes the proxy without starting it.
    /// Here: always false, nothing taken.
    virtual bool connect(std::unique_ptr<OrvWebSocket>& bridgeSocket, const std::string& clientId,
                         const std::string& pathPrefix);
    /// Queues one serialised message for the server; true when a connection
    /// took it. Here: false, nothing queued.
    virtual bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess);
    /// Hands the local clipboard text to the paste path; true when a
    /// connection took it. Here: false.
    virtual bool pasteToServer(const std::string& text);

    const std::string& serverAddress() const { return serverAddress_; }

    /// Takes events (the relayed screen-closed events) and releases them until stopped.
    void threadLoop() override;

private:
    const std::string serverAddress_;
};

}  // namespace orv
