// The control sender thread: the one thread that writes to the server's
// control WebSocket. Messages are queued as data-frame events and sent one at
// a time, in queue order, as text frames. A send that fails (a closed socket,
// a time-out, any other failure) ends the sender and is reported to the owner
// with a socket-fail event (or an error event for a failure of no known kind);
// the messages still queued are dropped with the thread.
//
// Texts over 8 MiB are refused, never sent cut. Log lines name a message by
// its label and length, never by its text (it may carry clipboard data).
//
// Life cycle: construct, addSocket, start(-1), queueMessage from any thread,
// finish() (closes the queue for good, wakes and joins the thread), delete.
// After finish() (or after the sender ended by itself) queueMessage refuses
// every message, so nothing is queued behind a sender that is gone; an owner
// that deletes the sender while other threads may send must still keep its
// pointer under a lock shared with those senders.
//
// Threading: queueMessage may be called from any thread; finish, addSocket,
// start and the destructor are the owner's. The socket is not owned and must
// stay open until finish() returned.
#pragma once

#include <mutex>
#include <string>

#include "common/core/OrvEventThread.h"

namespace orv {

class OrvWebSocket;

class NativeClientSenderThread : public OrvEventThread {
public:
    /// The longest text sent: 8 MiB.
    static constexpr int MAX_MESSAGE_SIZE = 8 * 1024 * 1024;

    /// Named after the owner followed by " (Send)".
    explicit NativeClientSenderThread(OrvEventThread* owner);
    /// finish(), then the queue goes.
    ~NativeClientSenderThread() override;

    /// Sets the socket once: false (nothing changed) when one is set already
    /// or `socket` is null.
    bool addSocket(OrvWebSocket* socket);
    /// Queues one serialised message. False, nothing queued, for a text over
    /// MAX_MESSAGE_SIZE (with an error line), after finish() or the sender's
    /// own end, or when the queue is full.
    bool queueMessage(const std::string& message, const std::string& label, bool logOnSuccess);
    /// Refuses further messages, then stops and joins the thread (a message
    /// being sent is finished first). Safe to call more than once.
    void finish();

    /// The peer of the socket ("host:port"), or "unconnected".
    std::string peerLabel() const;

    /// The send loop.
    void threadLoop() override;

private:
    /// Sends one queued message; false when the sender must end.
    bool sendOne(BaseEvent* event);
    void endSender();

    OrvWebSocket* socket_ = nullptr;
    std::string peerLabel_ = "unconnected";
    OrvEventThread* const owner_;
    std::mutex gateMutex_;
    bool accepting_ = true;
};

}  // namespace orv
