// A second X client for the clipboard tests, written apart from the client's
// own selection code so that the two check each other: it owns CLIPBOARD or
// PRIMARY with a text (served on a thread of its own, large texts in INCR
// steps) and reads either selection's UTF-8 text (INCR included).
//
// Threading: one test thread calls it; the serving thread runs inside. The
// destructor gives up ownership and closes both display connections.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orv::test {

class X11ClipboardPeer {
public:
    X11ClipboardPeer();
    ~X11ClipboardPeer();
    X11ClipboardPeer(const X11ClipboardPeer&) = delete;
    X11ClipboardPeer& operator=(const X11ClipboardPeer&) = delete;

    /// False when no display could be opened.
    bool ok() const;
    /// Takes the selection ("CLIPBOARD" or "PRIMARY") with this text.
    void own(const std::string& selection, const std::string& text);
    /// The selection's UTF-8 text; nothing when it has no owner, no text, or
    /// the owner does not answer within `timeoutMs`.
    std::optional<std::string> read(const std::string& selection, int timeoutMs = 10000);
    /// Requests for text this peer has answered so far.
    int requestsServed() const;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace orv::test
