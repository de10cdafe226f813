#include "client/NativeClient/clipboard/NativeClientClipboard.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "client/NativeClient/clipboard/NativeClientClipboardMonitor.h"
#include "client/NativeClient/clipboard/NativeClientClipboardOwner.h"
#include "client/NativeClient/clipboard/NativeClientX11Selection.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "client/NativeClient/server/ServerParameters.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

namespace {

// Heap objects that are never freed: threads of the process may use them
// until its very end.
struct ClipboardState {
    std::mutex monitorMutex;
    std::unique_ptr<NativeClientClipboardMonitor> monitor;
    std::shared_ptr<std::atomic<bool>> monitorStopping;  // the running watcher's

    std::mutex ownerMutex;  // also orders setLocalClipboard calls
    std::unique_ptr<NativeClientClipboardOwner> owner;
    std::atomic<Window> ownerWindow{0};
    std::atomic<bool> skipOwnChange{false};

    std::mutex lastSeenMutex;
    std::string lastSeen;
};

ClipboardState& state() {
    static ClipboardState* const s = new ClipboardState;
    return *s;
}

// The watcher's filter: the change setLocalClipboard caused is skipped once.
bool takeChange(Window owner) {
    ClipboardState& s = state();
    if (owner == s.ownerWindow.load() && s.skipOwnChange.exchange(false)) {
        ORV_LOG_DEBUG_C(LOG_COPY, "Skipping the clipboard change of the client itself");
        return false;
    }
    return true;
}

void localClipboardChanged(const std::string& text, const std::shared_ptr<std::atomic<bool>>& stopping) {
    ClipboardState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.lastSeenMutex);
        if (text == s.lastSeen) return;
        s.lastSeen = text;
    }
    handOverLocalClipboard(text, [&stopping] { return !stopping->load(); });
}

}  // namespace

std::string getClipboardText() {
    NativeClientX11Selection selection;
    if (!selection.isOpen()) {
        logWarning("Can't read the clipboard: no X display");
        return std::string();
    }
    std::string text, error;
    bool tooLarge = false;
    if (!selection.readText(selection.clipboardAtom(), text, MAX_CLIPBOARD_BYTES,
                            NativeClientClipboardMonitor::READ_TIMEOUT_MS, error, &tooLarge)) {
        if (tooLarge)
            logWarning("Clipboard text not taken: " + error);
        else
            ORV_LOG_DEBUG_C(LOG_PASTE, "Clipboard not read: " + error);
        return std::string();
    }
    return text;
}

void setLocalClipboard(const std::string& text) {
    ORV_LOG_DEBUG_C(LOG_COPY, "Setting local clipboard");
    if (text.size() > MAX_CLIPBOARD_BYTES) {
        logWarning("Clipboard text of " + std::to_string(text.size()) + " bytes from the server is above " +
                   std::to_string(MAX_CLIPBOARD_BYTES) + ", not set");
        return;
    }
    ClipboardState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.lastSeenMutex);
        s.lastSeen = text;
    }
    std::lock_guard<std::mutex> lock(s.ownerMutex);
    if (s.owner && s.owner->hasEnded()) s.owner.reset();
    if (!s.owner) {
        auto owner = std::make_unique<NativeClientClipboardOwner>();
        if (!owner->open()) {
            logWarning("Can't set the clipboard: no X display");
            return;
        }
        s.owner = std::move(owner);
        s.ownerWindow = s.owner->window();
    }
    // Only a running watcher sees the change, so only then is there one to skip.
    s.skipOwnChange = isClipboardMonitorRunning();
    if (!s.owner->setText(text)) {
        s.skipOwnChange = false;
        logWarning("Can't set the clipboard: the X server did not hand it over");
    }
}

void startClipboardMonitor() {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> lock(s.monitorMutex);
    if (s.monitor) return;
    logInfo("ClipboardMonitor: Starting");
    auto stopping = std::make_shared<std::atomic<bool>>(false);
    auto monitor = std::make_unique<NativeClientClipboardMonitor>(
        takeChange, [stopping](const std::string& text) { localClipboardChanged(text, stopping); },
        MAX_CLIPBOARD_BYTES);
    monitor->startWatching();
    s.monitor = std::move(monitor);
    s.monitorStopping = std::move(stopping);
}

void stopClipboardMonitor() {
    ClipboardState& s = state();
    std::unique_ptr<NativeClientClipboardMonitor> monitor;
    {
        std::lock_guard<std::mutex> lock(s.monitorMutex);
        if (!s.monitor) return;
        logInfo("ClipboardMonitor: Stopping instance");
        monitor = std::move(s.monitor);
        s.monitorStopping->store(true);
        s.monitorStopping.reset();
    }
    // Joined outside the lock; the watcher's hand-over gives up its wait for
    // the connection, which may be the one stopping the watcher.
    monitor->stopWatching();
}

bool isClipboardMonitorRunning() {
    ClipboardState& s = state();
    std::lock_guard<std::mutex> lock(s.monitorMutex);
    return s.monitor != nullptr;
}

bool localClipboardMaySync(const ServerParameters& p) {
    return p.monitoringActive.load() && p.pasteEnabled.load() && p.serverAutoSync.load() &&
           p.clientAutoSync.load() && p.hasKbmControl.load();
}

bool handOverLocalClipboard(const std::string& text, const std::function<bool()>& keepWaiting) {
    NativeClient* client = NativeClient::instance();
    return client->withServerProxy(
        [&](NativeClientServerProxy* proxy) {
            if (proxy == nullptr) {
                ORV_LOG_DEBUG_C(LOG_PASTE, "Client not connected, local clipboard change not sent");
                return;
            }
            const ServerParameters& parameters = proxy->parameters();
            if (!localClipboardMaySync(parameters)) {
                ORV_LOG_DEBUG_C(LOG_PASTE, "Clipboard sync is off, local clipboard change not sent");
                return;
            }
            const int limit = parameters.pasteTotalSize.load();
            if (limit < 0 || text.size() > static_cast<std::size_t>(limit)) {
                logWarning("Local clipboard text of " + std::to_string(text.size()) +
                           " bytes is above the server's paste limit of " + std::to_string(limit) +
                           " bytes, not sent");
                return;
            }
            client->sendClipboard(text);
        },
        keepWaiting);
}

}  // namespace orv
