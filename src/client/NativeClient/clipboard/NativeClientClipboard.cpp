// Stands in for the clipboard synchronisation until it exists.
#include "client/NativeClient/clipboard/NativeClientClipboard.h"

#include <mutex>

#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

namespace {

std::mutex& clipboardMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::string& clipboardText() {
    static std::string* const text = new std::string;
    return *text;
}

bool monitorRunning = false;

}  // namespace

std::string getClipboardText() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return clipboardText();
}

void setLocalClipboard(const std::string& text) {
    ORV_LOG_DEBUG_C(LOG_COPY, "Setting local clipboard");
    std::lock_guard<std::mutex> lock(clipboardMutex());
    clipboardText() = text;
}

void startClipboardMonitor() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    if (!monitorRunning) logInfo("ClipboardMonitor: Starting");
    monitorRunning = true;
}

void stopClipboardMonitor() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    if (monitorRunning) logInfo("ClipboardMonitor: Stopping instance");
    monitorRunning = false;
}

bool isClipboardMonitorRunning() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return monitorRunning;
}

}  // namespace orv
