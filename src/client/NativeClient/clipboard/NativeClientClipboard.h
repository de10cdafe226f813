// The local clipboard and its watcher: reading the clipboard text, setting
// the clipboard and the primary selection from the server's text, and the
// watcher that hands local clipboard changes to the server connection.
//
// Local changes go to the central event thread (NativeClient::sendClipboard)
// only while the current connection's switches allow it: monitoring on,
// paste on, auto-sync offered by the server and switched on by the page, and
// keyboard-mouse control granted (ServerParameters). A text above the
// connection's total paste size is refused with a warning, never cut.
// Texts are never written to the log, only their lengths.
//
// The clipboard's own change that setLocalClipboard causes is not sent back:
// the watcher skips it once, and a change to the text last seen is not
// passed on either.
//
// Threading: every function may be called from any thread. The watcher runs
// on a thread of its own, the owner of the selections on another, each with
// its own display connection.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orv {

class ServerParameters;

/// The largest clipboard text taken either way: read from the local
/// clipboard, or set into it.
inline constexpr std::size_t MAX_CLIPBOARD_BYTES = 16 * 1024 * 1024;

/// The local clipboard text (CLIPBOARD selection) as UTF-8; "" when there is
/// none, no display, or the text is above MAX_CLIPBOARD_BYTES (a warning).
std::string getClipboardText();
/// Makes `text` (UTF-8, all of it) the text of the clipboard and of the
/// primary selection, remembered as the text last seen; the watcher skips
/// the change this causes. A text above MAX_CLIPBOARD_BYTES is refused with
/// a warning and changes nothing.
void setLocalClipboard(const std::string& text);
/// Starts the watcher when none runs ("ClipboardMonitor: Starting").
void startClipboardMonitor();
/// Stops the running watcher and forgets it ("ClipboardMonitor: Stopping
/// instance"); nothing when none runs.
void stopClipboardMonitor();
/// Whether a watcher was started and not stopped since.
bool isClipboardMonitorRunning();

/// Whether a local clipboard change may go to the server under these switches.
bool localClipboardMaySync(const ServerParameters& parameters);
/// The watcher's hand-over of a changed local text: to the current
/// connection's paste when localClipboardMaySync and the paste size allow.
/// Gives up (false) once `keepWaiting` turns false while it waits for the
/// connection, which may be the one stopping the watcher.
bool handOverLocalClipboard(const std::string& text, const std::function<bool()>& keepWaiting);

}  // namespace orv
