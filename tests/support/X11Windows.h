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

}  // namespace orv::test
