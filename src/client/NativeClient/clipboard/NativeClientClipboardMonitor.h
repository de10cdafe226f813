// The X11 clipboard watcher: a thread on a display connection of its own
// that is told by XFixes each time the clipboard (CLIPBOARD selection)
// changes hands, reads the new text and passes it to a handler.
//
// Threading: start, stop and the destructor are the owner's calls; the
// handler runs on the watcher's thread.
#pragma once

#include <X11/X.h>

#include <cstddef>
#include <functional>
#include <string>

#include "client/NativeClient/tunnel/OrvTunnelSocket.h"
#include "common/core/OrvThread.h"

namespace orv {

class NativeClientClipboardMonitor : public OrvThread {
public:
    /// Called for each change with the owner window the change names; return
    /// false to leave the text unread (a change to be skipped).
    using ChangeFilter = std::function<bool(Window owner)>;
    /// Called with the text of each change that was read.
    using ChangeHandler = std::function<void(const std::string& text)>;

    /// How long the watcher waits for the clipboard's owner to send the text.
    static constexpr int READ_TIMEOUT_MS = 3000;

    NativeClientClipboardMonitor(ChangeFilter filter, ChangeHandler handler, std::size_t maxBytes);
    /// Stops and joins the thread.
    ~NativeClientClipboardMonitor() override;

    /// Starts the thread and waits until it watches the clipboard; false when
    /// no display or no XFixes extension is there (the thread has ended).
    bool startWatching();
    /// Stops and joins the thread; it closes its display connection.
    void stopWatching();

    void threadLoop() override;

private:
    ChangeFilter filter_;
    ChangeHandler handler_;
    const std::size_t maxBytes_;
    OrvUniqueFd wakeFd_;
    std::atomic<bool> watching_{false};
};

}  // namespace orv
