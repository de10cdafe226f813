// Stands in for the screen session until it exists: the thread of one remote
// screen as the server connection sees it. It takes the messages handed to it
// (counted by label), keeps the video WebSocket it is given, and on a
// screen-session-finished request (code 8) tells its connection that it has
// finished and ends its loop. It decodes nothing.
//
// Ownership: owned by its server connection, which deletes it after its
// thread has ended; the session owns its video WebSocket.
//
// Threading: constructed, given its socket, started, stopped and deleted on
// the connection's thread; the counters are atomics any thread may read.
#pragma once

#include <atomic>
#include <memory>

#include "common/core/OrvEventThread.h"

namespace orv {

class OrvWebSocket;

class NativeClientSession : public OrvEventThread {
public:
    /// The session of screen `screenIndex` of `owner`, named after the owner
    /// with " (Screen <n>)"; not started, no video WebSocket.
    NativeClientSession(OrvEventThread* owner, int screenIndex);
    /// Stops and joins the thread, then closes the video WebSocket.
    ~NativeClientSession() override;

    int screenIndex() const { return screenIndex_; }
    bool hasVideoSocket() const { return videoSocket_ != nullptr; }
    /// Takes over the screen's video WebSocket.
    void setVideoSocket(std::unique_ptr<OrvWebSocket> socket);

    /// Messages taken so far: all, and those labelled "Session id" and "VS parameter".
    int messagesTaken() const { return messages_.load(); }
    int setupsTaken() const { return setups_.load(); }
    int streamParametersTaken() const { return streamParameters_.load(); }

    void threadLoop() override;

private:
    OrvEventThread* const owner_;
    const int screenIndex_;
    std::unique_ptr<OrvWebSocket> videoSocket_;
    std::atomic<int> messages_{0};
    std::atomic<int> setups_{0};
    std::atomic<int> streamParameters_{0};
};

}  // namespace orv
