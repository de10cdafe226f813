#include "client/NativeClient/clipboard/NativeClientClipboardOwner.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "client/NativeClient/clipboard/NativeClientX11Selection.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

NativeClientClipboardOwner::NativeClientClipboardOwner() : OrvThread(true), wakeFd_(makeWakeFd()) {
    setName("ClipboardOwner");
}

NativeClientClipboardOwner::~NativeClientClipboardOwner() {
    stop(false, false);
    signalWake(wakeFd_.get());
    join(-1, false);
}

bool NativeClientClipboardOwner::open() {
    start(OWN_TIMEOUT_MS);
    return opened_.load(std::memory_order_acquire);
}

bool NativeClientClipboardOwner::setText(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (hasEnded()) return false;
    pendingText_ = text;
    pending_ = true;
    applied_ = false;
    signalWake(wakeFd_.get());
    if (!cv_.wait_for(lock, std::chrono::milliseconds(OWN_TIMEOUT_MS), [this] { return applied_ || hasEnded(); }))
        return false;
    return applied_ && appliedOk_;
}

void NativeClientClipboardOwner::threadLoop() {
    NativeClientX11Selection selection;
    if (!selection.isOpen()) {
        logError(getLogPrefix() + "Can't open the X display");
        ended_.store(true, std::memory_order_release);
        signalStarted();
        return;
    }
    window_.store(selection.window(), std::memory_order_release);
    opened_.store(true, std::memory_order_release);
    signalStarted();

    bool ownedOnce = false;
    while (isRunning()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_) {
                pending_ = false;
                appliedOk_ = selection.own(pendingText_);
                pendingText_.clear();
                pendingText_.shrink_to_fit();
                ownedOnce = ownedOnce || appliedOk_;
                applied_ = true;
                cv_.notify_all();
            }
        }
        while (XPending(selection.display()) > 0) {
            XEvent event;
            XNextEvent(selection.display(), &event);
            selection.handleOwnerEvent(event);
        }
        if (ownedOnce && !selection.ownsAny()) {
            ORV_LOG_DEBUG_C(LOG_COPY, getLogPrefix() + "Another client took the clipboard");
            break;
        }
        pollfd fds[2] = {{selection.connectionFd(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) drainWake(wakeFd_.get());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_.store(true, std::memory_order_release);
        cv_.notify_all();
    }
}

}  // namespace orv
