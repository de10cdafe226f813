// The receive thread of one screen's video WebSocket: each binary message is
// one encoded access unit, handed to the screen's session, which copies it
// into a buffer of its size for the decoder thread and bounds what waits
// there. The thread keeps its one receive buffer for every message.
// A closed socket asks the screen's session to stop; the end of the loop
// posts "VideoReceiver failed" with the screen id to the session.
//
// The session is seen through NativeClientVideoReceiverOwner, which the
// screen session implements.
//
// Threading: see NativeClientBaseReceiveThread. deliverAccessUnit is called
// on the receive thread; the owner outlives the thread.
#pragma once

#include "client/NativeClient/server/NativeClientBaseReceiveThread.h"

namespace orv {

class OrvEventThread;

/// What a video receive thread needs of the screen session that owns it.
class NativeClientVideoReceiverOwner {
public:
    virtual ~NativeClientVideoReceiverOwner() = default;
    /// The session's event thread: names the receiver, is asked to stop when
    /// the socket closes, and receives the end event.
    virtual OrvEventThread& receiverOwnerThread() = 0;
    /// Takes one access unit (the data stays the caller's); false when it
    /// was dropped, for instance while the screen has no decoder.
    virtual bool deliverAccessUnit(const uint8_t* data, int length) = 0;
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
