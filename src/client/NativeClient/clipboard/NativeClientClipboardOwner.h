// The thread that owns the local clipboard and primary selection while they
// hold a text the server sent, and serves that text to the other X clients.
//
// It runs on a display connection of its own and ends by itself once another
// client has taken both selections; setText then needs a new owner.
//
// Threading: setText is called by any thread (one at a time: the caller
// serialises); everything X11 happens on the owner's thread.
#pragma once

#include <X11/X.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "client/NativeClient/tunnel/OrvTunnelSocket.h"
#include "common/core/OrvThread.h"

namespace orv {

class NativeClientClipboardOwner : public OrvThread {
public:
    /// How long setText waits for the thread to take the selections.
    static constexpr int OWN_TIMEOUT_MS = 5000;

    NativeClientClipboardOwner();
    ~NativeClientClipboardOwner() override;

    /// Starts the thread; false when no display could be opened.
    bool open();
    /// Hands the text to the thread and waits until it owns the selections
    /// with it; false when it could not (or the thread has ended).
    bool setText(const std::string& text);
    /// The owner's window (0 before the thread opened its display).
    Window window() const { return window_.load(std::memory_order_acquire); }
    /// True once the thread has ended (lost both selections, or stopped).
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }

    void threadLoop() override;

private:
    OrvUniqueFd wakeFd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string pendingText_;
    bool pending_ = false;
    bool applied_ = false;
    bool appliedOk_ = false;
    std::atomic<Window> window_{0};
    std::atomic<bool> opened_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace orv
