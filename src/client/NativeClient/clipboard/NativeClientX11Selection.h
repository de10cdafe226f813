// The X11 side of the clipboard: one display connection with a window of its
// own, reading a selection's text, and serving a selection's text to other
// clients (large texts in INCR steps, both ways).
//
// Requests of a window that went away (BadWindow and the like) must not end
// the process: the first connection installs an error handler that ignores
// errors on the connections of this file and passes every other one to the
// handler that was installed before.
//
// Threading: an object belongs to one thread; Xlib is not told about
// threads, since no display connection is shared between threads.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <list>
#include <string>

namespace orv {

class NativeClientX11Selection {
public:
    /// Opens the display named by the environment and makes an unmapped
    /// window. isOpen() tells whether it worked.
    NativeClientX11Selection();
    ~NativeClientX11Selection();
    NativeClientX11Selection(const NativeClientX11Selection&) = delete;
    NativeClientX11Selection& operator=(const NativeClientX11Selection&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    int connectionFd() const;
    Atom clipboardAtom() const { return clipboard_; }

    /// Reads the text of `selection` (UTF-8, else Latin-1 STRING converted)
    /// into `text`. False when nobody owns it, the owner has no text, the
    /// text passes `maxBytes` (nothing is kept then) or the owner does not
    /// answer within `timeoutMs`; `error` says which, and `tooLarge` (when
    /// given) whether the size was the reason.
    bool readText(Atom selection, std::string& text, std::size_t maxBytes, int timeoutMs, std::string& error,
                  bool* tooLarge = nullptr);

    /// Makes this window the owner of CLIPBOARD and PRIMARY with `text`.
    /// False when the server did not give it the selections.
    bool own(const std::string& text);
    /// True while this window owns at least one of the two.
    bool ownsAny() const { return ownsClipboard_ || ownsPrimary_; }
    /// Handles one event of the owner's side (requests, lost ownership, INCR steps).
    void handleOwnerEvent(XEvent& event);

private:
    struct Transfer {
        Window requestor;
        Atom property;
        std::size_t offset;
    };
    bool waitForEvent(int type, Atom property, XEvent& event, int timeoutMs);
    bool readIncremental(Atom property, std::string& text, std::size_t maxBytes, int timeoutMs, std::string& error,
                         bool& tooLarge);
    void answerRequest(const XSelectionRequestEvent& request);
    bool writeTarget(Window requestor, Atom target, Atom property);

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, primary_ = 0, targets_ = 0, utf8_ = 0, string_ = 0, text_ = 0, textPlainUtf8_ = 0,
         incr_ = 0, readProperty_ = 0, atomType_ = 0;
    std::size_t chunkBytes_ = 0;

    std::string ownedText_;
    bool ownsClipboard_ = false;
    bool ownsPrimary_ = false;
    std::list<Transfer> transfers_;
};

}  // namespace orv
