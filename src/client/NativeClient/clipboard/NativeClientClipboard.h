// Stands in for the clipboard synchronisation until it exists: as on a
// machine without an X11 clipboard watcher, the "clipboard" is a text kept in
// memory and the watcher only records whether it was asked to run.
//
// Threading: every function may be called from any thread; the text and the
// running flag are guarded.
#pragma once

#include <string>

namespace orv {

/// The local clipboard text (UTF-8).
std::string getClipboardText();
/// Makes `text` the local clipboard text (debug line "Setting local clipboard", COPY).
void setLocalClipboard(const std::string& text);
/// Starts the clipboard watcher when none runs (here: only noted).
void startClipboardMonitor();
/// Stops the running clipboard watcher (here: only noted).
void stopClipboardMonitor();
/// Whether a watcher was started and not stopped since.
bool isClipboardMonitorRunning();

}  // namespace orv
