// The top-level windows of a process on the tests' X display: found by the
// process id the toolkit records on them (_NET_WM_PID) and a part of their
// title, and closed as a window manager would (WM_DELETE_WINDOW).
//
// Threading: one call at a time; each call opens a display connection of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orv::test {

struct X11Window {
    unsigned long id = 0;
    std::string title;
    bool mapped = false;
};

/// Every window of the process whose title contains `titlePart` (empty: any title).
std::vector<X11Window> windowsOfProcess(pid_t pid, const std::string& titlePart = "");
/// Asks the window to close; false when the display or the window is not there.
bool closeWindow(unsigned long id);

/// The window's pixels as packed RGB rows (width * 3 bytes each).
struct X11Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
/// Puts the window above its siblings (the display has no window manager,
/// and windows of other test programs may lie over it); false when the
/// display is not there.
bool raiseWindow(unsigned long id);
/// Reads the window's contents from the display; empty when it cannot.
X11Picture grabWindow(unsigned long id);
/// Sends a key press and release of the key (an X keysym name such as "a")
/// to the window; false when the display or the key is not there.
bool typeKey(unsigned long id, const std::string& keysymName);

/// Makes a keysym typeable for its lifetime: when no key of the display's
/// keyboard carries it (the default map has no Zenkaku/Hankaku key, say), it
/// is bound to a key that carries nothing and unbound again at the end.
class ScopedKeysym {
public:
    explicit ScopedKeysym(const std::string& keysymName);
    ~ScopedKeysym();
    ScopedKeysym(const ScopedKeysym&) = delete;
    ScopedKeysym& operator=(const ScopedKeysym&) = delete;
    /// Whether a key now carries the keysym.
    bool ready() const { return ready_; }

private:
    int boundKeycode_ = 0;
    bool ready_ = false;
};

}  // namespace orv::test
