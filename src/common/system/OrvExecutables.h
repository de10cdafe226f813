// Executable search and the keys of the operating-system commands.
//
// System tools are named by a fixed key; getOsCommand turns the key into the
// tool's file name and findExecutable looks for it in the fixed system
// program directories, never through PATH, and remembers what it found.
#pragma once

#include <string>

#include "common/core/OrvMutex.h"
#include "common/system/OrvGuardedText.h"

namespace orv {

/// Keys of the system tools findExecutable knows.
enum OsCommand : int {
    CMD_PIDOF = 0,
    CMD_TAIL = 1,
    CMD_SED = 2,
    CMD_LAST = 3,
    CMD_TR = 4,
    CMD_AWK = 5,
    CMD_GREP = 6,
    CMD_EGREP = 7,
    CMD_CAT = 8,
    CMD_LSPCI = 9,
    CMD_LS = 10,
    CMD_WHO = 11,
    CMD_CUT = 12,
    CMD_PULSEAUDIO = 13,
    CMD_PBCOPY = 14,
    CMD_PLUTIL = 15,
    CMD_CAFFEINATE = 16,
    CMD_SW_VERS = 17,
    CMD_FINGER = 18,
    CMD_LOGINCTL = 19,
    CMD_PS = 20,
    CMD_PACTL = 21,
    CMD_XDG_OPEN = 22,
    CMD_MODPROBE = 23,
    CMD_XSET = 24,
    CMD_NOTIFY_SEND = 25,
    CMD_BASH = 26,
    CMD_DEFAULTS = 27,
};

/// Number of command keys (0 .. OS_COMMAND_COUNT - 1).
inline constexpr int OS_COMMAND_COUNT = 28;

/// The system program directories in search order, each ending with "/",
/// ended by an empty entry. Constant from before main runs.
extern const char* const systemProgramDirectories[];

/// The program's own directory (ending with "/"), empty until the start-up
/// sets it; the program starter, the USB support and the video library
/// loader read it. Guarded: the program starter fills in its default on
/// first need, from whichever thread starts a program.
extern GuardedText applicationPath;

/// The file name of a command key ("notify-send" for CMD_NOTIFY_SEND). A key
/// outside 0..27 logs a critical line and gives an empty text.
/// Threading: stateless.
std::string getOsCommand(int key);

/// The search over the system program directories below a root directory
/// (empty: the real file system; tests point it at a fixture tree) with its
/// own cache of found paths.
///
/// Threading: find() may be called from any thread; one lock serialises the
/// searches and the cache.
class ExecutableSearch {
public:
    explicit ExecutableSearch(std::string root = "");
    ExecutableSearch(const ExecutableSearch&) = delete;
    ExecutableSearch& operator=(const ExecutableSearch&) = delete;

    /// The full path of the tool: the first directory, in list order, that
    /// holds a regular file of that name with the owner-execute bit (links
    /// followed, the path itself kept). Found paths are cached for the life
    /// of the object; a miss is searched again next time and logged as a
    /// debug line unless `quiet`. Empty when not found or for a bad key.
    std::string find(int key, bool quiet);

private:
    std::string root_;
    OrvMutex lock_;
    bool initialised_ = false;
    std::string cache_[OS_COMMAND_COUNT];
};

/// ExecutableSearch::find over the real file system, with one process-wide cache.
std::string findExecutable(int key, bool quiet = false);

}  // namespace orv
