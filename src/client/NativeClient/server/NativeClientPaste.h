// Paste to the server: local clipboard text cut into CLNT_PASTE fragments
// (type 105) and paced to the server's paste bandwidth by a one-shot job
// "SendPasteData".
//
// Process-wide paste state: the paste target (the newest server connection,
// set by its constructor and cleared by its destructor), the latest paste
// text and a generation count. A job sends through the target of its start
// and stops before its next fragment as soon as a newer paste began or the
// target changed, so no fragment goes to a connection that is gone.
//
// A fragment that has a successor carries at most fragment size - 1 bytes
// (the server's framing) and is cut at the start of a UTF-8 character, so
// every fragment is valid text; a fragment size of 0 or 1 sends one
// character per fragment, a negative one the whole text at once.
//
// Threading: any thread may start a paste; the hand-over copies the text
// under the paste lock and never waits for the job. The job holds the paste
// lock while it checks the target and queues one fragment; a connection's
// destructor takes the same lock to clear the target.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

class NativeClientServerProxy;

/// One fragment's length in bytes starting at `offset` of `text`, for
/// `fragmentSize` as the server sent it; `last` tells whether it ends the text.
std::size_t pasteFragmentLength(const std::string& text, std::size_t offset, int fragmentSize, bool& last);

/// The pause between two fragments in milliseconds and the rate (fragments
/// per second, at least 1) for the server's bandwidth and fragment size.
int pastePauseMs(int bandwidth, int fragmentSize, int& rate);

/// Makes the connection the paste target (its constructor).
void setPasteTarget(NativeClientServerProxy* proxy);
/// Clears the target when it is this connection (its destructor); a job of
/// that connection then stops before its next fragment.
void clearPasteTarget(NativeClientServerProxy* proxy);

/// Hands `text` over to a new paste job through `proxy`. False (nothing
/// started) when `proxy` is not the paste target.
bool startPaste(NativeClientServerProxy* proxy, const std::string& text);

/// The job's body for the paste of `generation`: true when the whole text was
/// queued, false when it was overtaken. Public for tests that run it inline.
bool sendPasteData(long long generation);

/// The generation of the newest paste.
long long currentPasteGeneration();

}  // namespace orv
