#include "client/NativeClient/clipboard/NativeClientClipboardMonitor.h"

#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <cerrno>

#include "client/NativeClient/clipboard/NativeClientX11Selection.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

NativeClientClipboardMonitor::NativeClientClipboardMonitor(ChangeFilter filter, ChangeHandler handler,
                                                           std::size_t maxBytes)
    : OrvThread(true),
      filter_(std::move(filter)),
      handler_(std::move(handler)),
      maxBytes_(maxBytes),
      wakeFd_(makeWakeFd()) {
    setName("ClipboardMonitor");
}

NativeClientClipboardMonitor::~NativeClientClipboardMonitor() { stopWatching(); }

bool NativeClientClipboardMonitor::startWatching() {
    start(10000);
    return watching_.load(std::memory_order_acquire);
}

void NativeClientClipboardMonitor::stopWatching() {
    stop(false, false);
    signalWake(wakeFd_.get());
    join(-1, false);
}

void NativeClientClipboardMonitor::threadLoop() {
    NativeClientX11Selection selection;
    if (!selection.isOpen()) {
        logError(getLogPrefix() + "Can't open the X display, the clipboard is not watched");
        signalStarted();
        return;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(selection.display(), &eventBase, &errorBase)) {
        logError(getLogPrefix() + "The X server has no XFixes extension, the clipboard is not watched");
        signalStarted();
        return;
    }
    XFixesSelectSelectionInput(selection.display(), selection.window(), selection.clipboardAtom(),
                               XFixesSetSelectionOwnerNotifyMask);
    XSync(selection.display(), False);
    watching_.store(true, std::memory_order_release);
    signalStarted();

    while (isRunning()) {
        while (isRunning() && XPending(selection.display()) > 0) {
            XEvent event;
            XNextEvent(selection.display(), &event);
            if (event.type != eventBase + XFixesSelectionNotify) {
                selection.handleOwnerEvent(event);
                continue;
            }
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.owner == None || !filter_(notify.owner)) continue;
            std::string text, error;
            bool tooLarge = false;
            if (!selection.readText(selection.clipboardAtom(), text, maxBytes_, READ_TIMEOUT_MS, error, &tooLarge)) {
                // Never the text itself: only why it was not taken.
                if (tooLarge)
                    logWarning(getLogPrefix() + "Clipboard change not sent: " + error);
                else
                    ORV_LOG_DEBUG_C(LOG_PASTE, getLogPrefix() + "Clipboard change not read: " + error);
                continue;
            }
            handler_(text);
        }
        pollfd fds[2] = {{selection.connectionFd(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) drainWake(wakeFd_.get());
    }
}

}  // namespace orv
