#include "support/X11ClipboardPeer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace orv::test {

namespace {

constexpr std::size_t INCR_STEP = 64 * 1024;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Window makeWindow(Display* display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

}  // namespace

struct X11ClipboardPeer::Impl {
    // The serving side: its own connection and thread.
    Display* serveDisplay = nullptr;
    Window serveWindow = 0;
    int wakeFd = -1;
    std::thread server;
    std::atomic<bool> stopping{false};
    std::atomic<int> served{0};
    std::mutex mutex;  // guards the request fields and the serving display between the threads
    std::string pendingSelection, pendingText;
    bool pending = false;
    std::string clipboardText, primaryText;
    struct Incr {
        Window requestor;
        Atom property;
        const std::string* text;
        std::size_t offset;
    };
    std::vector<Incr> transfers;

    // The reading side.
    Display* readDisplay = nullptr;
    Window readWindow = 0;

    void serve() {
        const Atom clipboard = XInternAtom(serveDisplay, "CLIPBOARD", False);
        const Atom targets = XInternAtom(serveDisplay, "TARGETS", False);
        const Atom utf8 = XInternAtom(serveDisplay, "UTF8_STRING", False);
        const Atom incr = XInternAtom(serveDisplay, "INCR", False);
        while (!stopping) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (pending) {
                    pending = false;
                    const Atom selection = pendingSelection == "PRIMARY" ? XA_PRIMARY : clipboard;
                    (selection == XA_PRIMARY ? primaryText : clipboardText) = pendingText;
                    transfers.clear();
                    XSetSelectionOwner(serveDisplay, selection, serveWindow, CurrentTime);
                    XSync(serveDisplay, False);
                }
            }
            while (XPending(serveDisplay) > 0) {
                XEvent event;
                XNextEvent(serveDisplay, &event);
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    const std::string& text = request.selection == XA_PRIMARY ? primaryText : clipboardText;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = request.property;
                    if (request.target == targets) {
                        const Atom offered[] = {targets, utf8};
                        XChangeProperty(serveDisplay, request.requestor, request.property, XA_ATOM, 32,
                                        PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 2);
                    } else if (request.target == utf8 && text.size() > INCR_STEP) {
                        XSelectInput(serveDisplay, request.requestor, PropertyChangeMask);
                        const long size = static_cast<long>(text.size());
                        XChangeProperty(serveDisplay, request.requestor, request.property, incr, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&size), 1);
                        transfers.push_back({request.requestor, request.property, &text, 0});
                    } else if (request.target == utf8) {
                        XChangeProperty(serveDisplay, request.requestor, request.property, utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
                    } else {
                        reply.xselection.property = None;
                    }
                    XSendEvent(serveDisplay, request.requestor, False, NoEventMask, &reply);
                    XFlush(serveDisplay);
                    if (request.target != targets) ++served;
                } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                    for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                        if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom)
                            continue;
                        const std::size_t n = std::min(INCR_STEP, it->text->size() - it->offset);
                        XChangeProperty(serveDisplay, it->requestor, it->property, utf8, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(it->text->data() + it->offset),
                                        static_cast<int>(n));
                        it->offset += n;
                        if (n == 0) transfers.erase(it);
                        XFlush(serveDisplay);
                        break;
                    }
                }
            }
            pollfd fds[2] = {{ConnectionNumber(serveDisplay), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, 100);
            if (fds[1].revents != 0) {
                uint64_t value;
                [[maybe_unused]] ssize_t n = ::read(wakeFd, &value, sizeof(value));
            }
        }
    }

    bool waitFor(int type, Atom property, XEvent& event, int64_t deadline) {
        for (;;) {
            while (XPending(readDisplay) > 0) {
                XNextEvent(readDisplay, &event);
                if (event.type == type && type == SelectionNotify) return true;
                if (event.type == type && type == PropertyNotify && event.xproperty.atom == property &&
                    event.xproperty.state == PropertyNewValue)
                    return true;
            }
            const int64_t left = deadline - nowMs();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(readDisplay), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
    }
};

X11ClipboardPeer::X11ClipboardPeer() : impl_(new Impl) {
    impl_->serveDisplay = XOpenDisplay(nullptr);
    impl_->readDisplay = XOpenDisplay(nullptr);
    if (!ok()) return;
    impl_->serveWindow = makeWindow(impl_->serveDisplay);
    impl_->readWindow = makeWindow(impl_->readDisplay);
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK);
    impl_->server = std::thread([this] { impl_->serve(); });
}

X11ClipboardPeer::~X11ClipboardPeer() {
    if (impl_->server.joinable()) {
        impl_->stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(impl_->wakeFd, &one, sizeof(one));
        impl_->server.join();
    }
    if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
    if (impl_->serveDisplay != nullptr) XCloseDisplay(impl_->serveDisplay);
    if (impl_->readDisplay != nullptr) XCloseDisplay(impl_->readDisplay);
    delete impl_;
}

int X11ClipboardPeer::requestsServed() const { return impl_->served.load(); }

bool X11ClipboardPeer::ok() const { return impl_->serveDisplay != nullptr && impl_->readDisplay != nullptr; }

void X11ClipboardPeer::own(const std::string& selection, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->pendingSelection = selection;
        impl_->pendingText = text;
        impl_->pending = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(impl_->wakeFd, &one, sizeof(one));
    // Wait until the server names us the owner.
    const Atom atom = XInternAtom(impl_->readDisplay, selection.c_str(), False);
    const int64_t deadline = nowMs() + 10000;
    while (XGetSelectionOwner(impl_->readDisplay, atom) != impl_->serveWindow && nowMs() < deadline)
        ::usleep(1000);
}

std::optional<std::string> X11ClipboardPeer::read(const std::string& selection, int timeoutMs) {
    Display* d = impl_->readDisplay;
    const Atom atom = XInternAtom(d, selection.c_str(), False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom property = XInternAtom(d, "ORV_TEST_PEER_TEXT", False);
    if (XGetSelectionOwner(d, atom) == None) return std::nullopt;
    const int64_t deadline = nowMs() + timeoutMs;
    XDeleteProperty(d, impl_->readWindow, property);
    XConvertSelection(d, atom, utf8, property, impl_->readWindow, CurrentTime);
    XFlush(d);
    XEvent event;
    if (!impl_->waitFor(SelectionNotify, None, event, deadline) || event.xselection.property == None)
        return std::nullopt;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, impl_->readWindow, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    std::string text;
    if (type != incr) {
        if (data != nullptr) text.assign(reinterpret_cast<const char*>(data), items);
        if (data != nullptr) XFree(data);
        return text;
    }
    if (data != nullptr) XFree(data);
    XFlush(d);
    for (;;) {
        if (!impl_->waitFor(PropertyNotify, property, event, deadline)) return std::nullopt;
        data = nullptr;
        XGetWindowProperty(d, impl_->readWindow, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                           &items, &after, &data);
        const std::size_t n = data != nullptr ? items : 0;
        if (data != nullptr) {
            text.append(reinterpret_cast<const char*>(data), n);
            XFree(data);
        }
        XFlush(d);
        if (n == 0) return text;
    }
}

}  // namespace orv::test
