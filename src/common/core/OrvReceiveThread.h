// A thread that blocks on one socket. The base holds the socket pointer (an
// opaque pointer whose type the subclass defines; not owned), the stop flag of
// the receive loop and a mutex for the subclass's use.
//
// Threading: setSocket() and stopReceiver() are the owner's calls; the loop
// reads the socket and the stop flag. The subclass must make its blocking
// receive return for a stop to complete: promptly in wakeReceive, or at the
// latest with a receive time-out.
#pragma once

#include <atomic>

#include "common/core/OrvMutex.h"
#include "common/core/OrvThread.h"

namespace orv {

class OrvReceiveThread : public OrvThread {
public:
    /// No socket, stop flag clear; start() does not wait.
    OrvReceiveThread();
    /// Stops and joins a thread that is still started, as stopReceiver does.
    ~OrvReceiveThread() override;

    /// Sets the stop flag and "stop requested", wakes the receive
    /// (wakeReceive), then joins without a time-out.
    virtual void stopReceiver();
    /// Stores the socket when none is stored yet (true); otherwise keeps the
    /// first one and returns false.
    virtual bool setSocket(void* socket);

protected:
    void* getSocket() const { return socket_.load(std::memory_order_acquire); }
    /// True once stopReceiver() asked the loop to end (not for an unexpected end).
    bool isStopReceiving() const { return stopReceiving_.load(std::memory_order_acquire); }
    OrvMutex& receiveMutex() { return mutex_; }
    /// Called by stopReceiver once the stop flag is set, before the join: a
    /// subclass makes its blocked receive return here, so that the stop need
    /// not wait for a receive time-out. The base does nothing.
    virtual void wakeReceive() {}

private:
    std::atomic<void*> socket_{nullptr};
    std::atomic<bool> stopReceiving_{false};
    OrvMutex mutex_;
};

}  // namespace orv
