#include "client/NativeClient/clipboard/NativeClientX11Selection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

namespace orv {

namespace {

std::mutex& displaysMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}
std::set<Display*>& ourDisplays() {
    static std::set<Display*>* const displays = new std::set<Display*>;
    return *displays;
}
XErrorHandler previousHandler = nullptr;

int ignoreOurErrors(Display* display, XErrorEvent* error) {
    {
        std::lock_guard<std::mutex> lock(displaysMutex());
        if (ourDisplays().count(display) != 0) return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

void registerDisplay(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = XSetErrorHandler(ignoreOurErrors); });
    std::lock_guard<std::mutex> lock(displaysMutex());
    ourDisplays().insert(display);
}

void unregisterDisplay(Display* display) {
    std::lock_guard<std::mutex> lock(displaysMutex());
    ourDisplays().erase(display);
}

std::string latin1ToUtf8(const unsigned char* data, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

NativeClientX11Selection::NativeClientX11Selection() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    registerDisplay(display_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    primary_ = XA_PRIMARY;
    targets_ = XInternAtom(display_, "TARGETS", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    string_ = XA_STRING;
    text_ = XInternAtom(display_, "TEXT", False);
    textPlainUtf8_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
    incr_ = XInternAtom(display_, "INCR", False);
    readProperty_ = XInternAtom(display_, "ORV_CLIPBOARD_TEXT", False);
    atomType_ = XA_ATOM;
    // Texts above one step go in INCR steps: a request must stay below the
    // server's limit, and smaller steps keep one transfer from holding the
    // connection for long.
    long maxRequest = XExtendedMaxRequestSize(display_);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(display_);
    chunkBytes_ = std::min<std::size_t>(static_cast<std::size_t>(maxRequest) * 4 - 1024, 256 * 1024);
}

NativeClientX11Selection::~NativeClientX11Selection() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    unregisterDisplay(display_);
}

int NativeClientX11Selection::connectionFd() const { return display_ != nullptr ? ConnectionNumber(display_) : -1; }

bool NativeClientX11Selection::waitForEvent(int type, Atom property, XEvent& event, int timeoutMs) {
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        while (XPending(display_) > 0) {
            XNextEvent(display_, &event);
            if (event.type == type) {
                if (type == SelectionNotify && event.xselection.requestor == window_) return true;
                if (type == PropertyNotify && event.xproperty.window == window_ &&
                    event.xproperty.atom == property && event.xproperty.state == PropertyNewValue)
                    return true;
            }
            if (event.type == SelectionRequest || event.type == SelectionClear ||
                (event.type == PropertyNotify && event.xproperty.window != window_))
                handleOwnerEvent(event);
        }
        const int64_t left = deadline - nowMs();
        if (left <= 0) return false;
        pollfd p{connectionFd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

bool NativeClientX11Selection::readText(Atom selection, std::string& text, std::size_t maxBytes, int timeoutMs,
                                        std::string& error, bool* tooLarge) {
    text.clear();
    bool large = false;
    if (tooLarge != nullptr) *tooLarge = false;
    if (display_ == nullptr) {
        error = "no display";
        return false;
    }
    if (XGetSelectionOwner(display_, selection) == None) {
        error = "no owner";
        return false;
    }
    for (Atom target : {utf8_, string_}) {
        XDeleteProperty(display_, window_, readProperty_);
        XConvertSelection(display_, selection, target, readProperty_, window_, CurrentTime);
        XFlush(display_);
        XEvent event;
        if (!waitForEvent(SelectionNotify, None, event, timeoutMs)) {
            error = "owner did not answer";
            return false;
        }
        if (event.xselection.property == None) continue;  // this target is not offered

        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, readProperty_, 0, 0, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            error = "property unreadable";
            return false;
        }
        if (data != nullptr) XFree(data);
        if (type == incr_) {
            XDeleteProperty(display_, window_, readProperty_);  // asks for the first step
            XFlush(display_);
            if (!readIncremental(readProperty_, text, maxBytes, timeoutMs, error, large)) {
                if (tooLarge != nullptr) *tooLarge = large;
                return false;
            }
        } else {
            if (format != 8) continue;
            if (after > maxBytes) {
                XDeleteProperty(display_, window_, readProperty_);
                error = "text of " + std::to_string(after) + " bytes is above " + std::to_string(maxBytes);
                if (tooLarge != nullptr) *tooLarge = true;
                return false;
            }
            if (XGetWindowProperty(display_, window_, readProperty_, 0, static_cast<long>((after + 3) / 4), True,
                                   AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
                error = "property unreadable";
                return false;
            }
            text.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        if (target == string_) text = latin1ToUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        return true;
    }
    error = "owner offers no text";
    return false;
}

bool NativeClientX11Selection::readIncremental(Atom property, std::string& text, std::size_t maxBytes,
                                               int timeoutMs, std::string& error, bool& tooLarge) {
    for (;;) {
        XEvent event;
        if (!waitForEvent(PropertyNotify, property, event, timeoutMs)) {
            text.clear();
            error = "owner stopped in the middle of the text";
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success) {
            text.clear();
            error = "property unreadable";
            return false;
        }
        const std::size_t n = data != nullptr ? items : 0;
        if (n == 0) {
            if (data != nullptr) XFree(data);
            XFlush(display_);
            return true;  // the empty step ends the text
        }
        if (text.size() + n > maxBytes) {
            XFree(data);
            text.clear();
            error = "text is above " + std::to_string(maxBytes) + " bytes";
            tooLarge = true;
            // The owner's transfer is left to its own time-out.
            return false;
        }
        text.append(reinterpret_cast<const char*>(data), n);
        XFree(data);
        XFlush(display_);
    }
}

bool NativeClientX11Selection::own(const std::string& text) {
    if (display_ == nullptr) return false;
    ownedText_ = text;
    transfers_.clear();
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSetSelectionOwner(display_, primary_, window_, CurrentTime);
    ownsClipboard_ = XGetSelectionOwner(display_, clipboard_) == window_;
    ownsPrimary_ = XGetSelectionOwner(display_, primary_) == window_;
    XFlush(display_);
    return ownsClipboard_;
}

void NativeClientX11Selection::handleOwnerEvent(XEvent& event) {
    if (event.type == SelectionClear) {
        if (event.xselectionclear.selection == clipboard_) ownsClipboard_ = false;
        if (event.xselectionclear.selection == primary_) ownsPrimary_ = false;
        return;
    }
    if (event.type == SelectionRequest) {
        answerRequest(event.xselectionrequest);
        return;
    }
    if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete) return;
    // The requestor took one INCR step: write the next one.
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom) continue;
        const std::size_t n = std::min(chunkBytes_, ownedText_.size() - it->offset);
        XChangeProperty(display_, it->requestor, it->property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(ownedText_.data() + it->offset), static_cast<int>(n));
        it->offset += n;
        if (n == 0) {
            XSelectInput(display_, it->requestor, NoEventMask);
            transfers_.erase(it);
        }
        XFlush(display_);
        return;
    }
}

bool NativeClientX11Selection::writeTarget(Window requestor, Atom target, Atom property) {
    if (target == targets_) {
        const Atom offered[] = {targets_, utf8_, textPlainUtf8_, string_, text_};
        XChangeProperty(display_, requestor, property, atomType_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 5);
        return true;
    }
    if (target != utf8_ && target != textPlainUtf8_ && target != text_ && target != string_) return false;
    // STRING is Latin-1 by the rules; clients that ask for it get the UTF-8
    // bytes, as most owners give them.
    const Atom type = target == textPlainUtf8_ ? textPlainUtf8_ : target == string_ ? string_ : utf8_;
    if (ownedText_.size() > chunkBytes_) {
        XSelectInput(display_, requestor, PropertyChangeMask);
        const long size = static_cast<long>(ownedText_.size());
        XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({requestor, property, 0});
        return true;
    }
    XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(ownedText_.data()), static_cast<int>(ownedText_.size()));
    return true;
}

void NativeClientX11Selection::answerRequest(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Obsolete requestors leave the property None: the target then names it.
    const Atom property = request.property != None ? request.property : request.target;
    const bool owned = (request.selection == clipboard_ && ownsClipboard_) ||
                       (request.selection == primary_ && ownsPrimary_);
    reply.xselection.property = owned && writeTarget(request.requestor, request.target, property) ? property : None;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

}  // namespace orv
