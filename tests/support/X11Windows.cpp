#include "support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstring>
#include <functional>

namespace orv::test {

namespace {

std::string windowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

long windowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<X11Window> windowsOfProcess(pid_t pid, const std::string& titlePart) {
    std::vector<X11Window> found;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return found;
    auto previous = XSetErrorHandler(&ignoreErrors);
    std::function<void(Window, int)> walk = [&](Window window, int depth) {
        if (windowPid(display, window) == pid) {
            X11Window w;
            w.id = window;
            w.title = windowTitle(display, window);
            XWindowAttributes attributes;
            w.mapped = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
            if (titlePart.empty() || w.title.find(titlePart) != std::string::npos) found.push_back(w);
        }
        if (depth >= 2) return;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
        for (unsigned int i = 0; i < count; ++i) walk(children[i], depth + 1);
        if (children != nullptr) XFree(children);
    };
    walk(DefaultRootWindow(display), 0);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

bool closeWindow(unsigned long id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

bool raiseWindow(unsigned long id) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    auto previous = XSetErrorHandler(&ignoreErrors);
    XRaiseWindow(display, id);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return true;
}

X11Picture grabWindow(unsigned long id) {
    X11Picture picture;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return picture;
    auto previous = XSetErrorHandler(&ignoreErrors);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id, &attributes) && attributes.map_state == IsViewable) {
        XImage* image = XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image != nullptr) {
            picture.width = image->width;
            picture.height = image->height;
            picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < picture.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    unsigned char* out = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                    out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
                    out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
                    out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
                }
            }
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return picture;
}

bool typeKey(unsigned long id, const std::string& keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    bool sent = false;
    if (code != 0) {
        auto previous = XSetErrorHandler(&ignoreErrors);
        XSetInputFocus(display, id, RevertToParent, CurrentTime);
        XSync(display, False);
        for (int type : {KeyPress, KeyRelease}) {
            XEvent event;
            std::memset(&event, 0, sizeof event);
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = id;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.subwindow = None;
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.keycode = code;
            sent = XSendEvent(display, id, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0;
        }
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
    return sent;
}

ScopedKeysym::ScopedKeysym(const std::string& keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    KeySym sym = XStringToKeysym(keysymName.c_str());
    if (sym != NoSymbol && XKeysymToKeycode(display, sym) != 0) {
        ready_ = true;
    } else if (sym != NoSymbol) {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        for (int code = maxCode; map != nullptr && code >= minCode && boundKeycode_ == 0; --code) {
            const KeySym* syms = map + static_cast<ptrdiff_t>(code - minCode) * perCode;
            bool empty = true;
            for (int i = 0; i < perCode; ++i) empty = empty && syms[i] == NoSymbol;
            if (empty) boundKeycode_ = code;
        }
        if (map != nullptr) XFree(map);
        if (boundKeycode_ != 0) {
            XChangeKeyboardMapping(display, boundKeycode_, 1, &sym, 1);
            XSync(display, False);
            ready_ = true;
        }
    }
    XCloseDisplay(display);
}

ScopedKeysym::~ScopedKeysym() {
    if (boundKeycode_ == 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display, boundKeycode_, 1, &none, 1);
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace orv::test
