// The receive thread of one screen's video WebSocket: each binary message is
// one encoded access unit and moves, without a copy, into a video-frame event
// for the screen's decoder thread (a fresh 8 MiB buffer takes its place). A
// message while the screen has no decoder is dropped and the buffer reused.
// A closed socket asks the screen's session to stop; the end of the loop
// posts "VideoReceiver failed" with the screen id to the session.
//
// The session is seen through NativeClientVideoReceiverOwner, which the
// screen session implements.
//
// Threading: see NativeClientBaseReceiveThread. The decoder is read and posted
// to under the owner's decoder lock, which the owner holds whenever it
// replaces or removes its decoder. The owner outlives the thread.
#pragma once

#include "client/NativeClient/server/NativeClientBaseReceiveThread.h"

namespace orv {

class OrvEventThread;
class OrvMutex;

/// What a video receive thread needs of the screen session that owns it.
class NativeClientVideoReceiverOwner {
public:
    virtual ~NativeClientVideoReceiverOwner() = default;
    /// The session's event thread: names the receiver, is asked to stop when
    /// the socket closes, and receives the end event.
    virtual OrvEventThread& receiverOwnerThread() = 0;
    /// Held while the decoder thread is read and posted to.
    virtual OrvMutex& decoderLock() = 0;
    /// The decoder thread or null; called with decoderLock held.
    virtual OrvEventThread* decoderThread() = 0;
    /// The screen id of the end event.
    virtual int receiverScreenId() const = 0;
};

class NativeClientVideoReceiveThread : public NativeClientBaseReceiveThread {
public:
    /// Named after the session followed by " (Video-Revr)".
    explicit NativeClientVideoReceiveThread(NativeClientVideoReceiverOwner* session);
    ~NativeClientVideoReceiveThread() override;

protected:
    int onFrame(std::unique_ptr<uint8_t[]>* buffer, int length) override;
    void onClosed() override;
    void onExit() override;

private:
    NativeClientVideoReceiverOwner* const session_;
};

}  // namespace orv
