#pragma once

// The thread of one remote screen: a screen session.
//
// The server connection creates it on the first "CLNT_VIDEO_SETUP" of a screen
// index, starts it, gives it the screen's video WebSocket before the first
// "SVR_VS_PARAM" and hands it that screen's messages as events. The session
// follows the stream parameters: the first accepted set starts a decoder
// thread and the video receive thread; a later set restarts only the decoder
// thread, and only when the picture size or the encoding changed. Every
// accepted set is acknowledged with "CLNT_START_VS" and re-sizes the frame
// statistics. Statistics requests are answered with "CLNT_STATS" or
// "CLNT_ACK_STAT". The canvas stays the screen's across decoder restarts. At
// its end (a ScreenSessionFinished event from the connection or the receive
// thread) the session stops its threads, returns or disposes of the canvas,
// closes its video WebSocket and posts its own finished event to the owner.
//
// Video never passes through the session thread: the receive thread posts
// each access unit to the decoder thread under the session's decoder lock.
// The lock is held only to read, install or remove the decoder pointer, never
// while a decoder initialises (which may wait for its canvas), so a slow
// canvas never stalls the receive path while there is room; units that
// arrive meanwhile wait in the new decoder's bounded queue, and when that is
// full the receive thread waits for room (TCP then holds the server back).
// Before the session takes the lock to replace or stop a decoder it makes
// that decoder refuse further units, which ends such a wait at once.
//
// Ownership: the owner (the server connection) owns the session and outlives
// it; the session owns its video WebSocket, receive thread, decoder thread
// and statistics.
//
// Threading: the constructor, setVideoSocket, hasVideoSocket, start,
// triggerLoop and the destructor are the owner's; the receiver interface and
// deliverAccessUnit are the receive thread's; everything else runs on the
// session thread. The observers for tests may be called from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "client/NativeClient/server/NativeClientVideoReceiveThread.h"
#include "client/NativeClient/session/NativeClientSessionMessages.h"
#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvMutex.h"

namespace orv {

class NativeClientServerProxy;
class NativeClientSessionOwner;
class NativeDecoder;
class OrvCanvas;
class OrvWebSocket;

class NativeClientSession : public OrvEventThread, public NativeClientVideoReceiverOwner {
public:
    // The session of screen `screenIndex` of `owner`; not started, no socket.
    NativeClientSession(NativeClientSessionOwner* owner, int screenIndex);
    // The same for a session of a server connection.
    NativeClientSession(NativeClientServerProxy* proxy, int screenIndex);
    // Stops and joins the thread; the exit sequence has stopped the receive
    // and decoder threads and closed the socket by then.
    ~NativeClientSession() override;

    void threadLoop() override;

    int screenIndex() const { return screenIndex_; }
    // The video WebSocket, set by the owner while the session has none.
    bool hasVideoSocket() const;
    void setVideoSocket(std::unique_ptr<OrvWebSocket> socket);

    // Handles one JSON message; false when it was not handled.
    bool processMessage(const OrvMessage& message);

    // ----- the video receive thread -----
    OrvEventThread& receiverOwnerThread() override { return *this; }
    // The decoder thread or null, read under decoderLock.
    OrvMutex& decoderLock() { return sessionMutex; }
    OrvEventThread* decoderThread();
    int receiverScreenId() const override { return screenId_.load(); }
    // Copies one access unit into a reused buffer of the decoder thread and
    // queues it there, waiting while that queue is full (so TCP holds the
    // server back); false when there is no decoder or the unit was dropped.
    bool deliverAccessUnit(const uint8_t* data, int length) override;

    // ----- observers and test seams -----
    // How long each decoder's initialisation waits for the canvas (before start).
    void setCanvasWaitMs(int ms) { canvasWaitMs_.store(ms); }
    // Messages taken so far: all, and those labelled "Session id" and "VS parameter".
    int messagesTaken() const { return messages_.load(); }
    int setupsTaken() const { return setups_.load(); }
    int streamParametersTaken() const { return streamParametersTaken_.load(); }
    // Decoder threads started so far.
    int decodersStarted() const { return decodersStarted_.load(); }
    bool hasReceiver() const { return receiverRunning_.load(); }
    SessionStatistics& statistics() { return *statistics_; }
    // The stream parameters in force (copy).
    StreamParameters currentParameters() const;

private:
    NativeClientSession(std::unique_ptr<NativeClientSessionOwner> adapter, int screenIndex);
    void restartDecoder();
    void startVideoReceiver();
    void stopVideoReceiver();
    // Stops and deletes the decoder taken out of the session; the canvas it held, or null.
    OrvCanvas* stopDecoder(std::unique_ptr<NativeDecoder>& stopped);
    void disposeCanvas(OrvCanvas*& canvas, bool sessionEnd);
    void closeVideoSocket();
    void exitSequence();

    bool handleStreamParameters(const OrvMessage& message);
    void sendStartSignal();
    void sendStatisticsAck();
    void sendStatistics(int32_t serverFrameNo);

    std::unique_ptr<NativeClientSessionOwner> ownedOwner_;  // the proxy's view, when made from a proxy
    NativeClientSessionOwner* const owner;
    const int screenIndex_;
    const bool singleScreen_;

    mutable std::mutex socketMutex_;
    std::unique_ptr<OrvWebSocket> videoSocket;  // guarded by socketMutex_

    mutable std::mutex parametersMutex_;
    StreamParameters streamParameters;  // written by the session thread under parametersMutex_
    std::atomic<int32_t> screenId_;
    StatisticsRequest statisticsRequest;
    int32_t statisticsSent = 0;

    std::unique_ptr<NativeClientVideoReceiveThread> receiver;
    OrvMutex sessionMutex;
    std::unique_ptr<NativeDecoder> decoder;  // replaced under sessionMutex by the session thread
    std::unique_ptr<SessionStatistics> statistics_;

    std::atomic<int> canvasWaitMs_;
    std::atomic<int> decodersStarted_{0};
    std::atomic<bool> receiverRunning_{false};
    std::atomic<int> messages_{0};
    std::atomic<int> setups_{0};
    std::atomic<int> streamParametersTaken_{0};
};

}  // namespace orv
