// The prepared part of a program start: everything a new process needs
// between fork and exec is worked out here beforehand, in the starting
// process, so that the new process itself only makes async-signal-safe calls
// (a fork in a process with threads may have left any lock held, the
// logger's and the allocator's included).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace orv {

/// The step at which a start failed in the new process.
enum LaunchStage : int {
    LAUNCH_DESCRIPTORS = 1,  ///< setting up descriptors 0 to 2 or marking the others
    LAUNCH_GROUPS = 2,       ///< setting the supplementary groups
    LAUNCH_GROUP_ID = 3,     ///< setting the group id
    LAUNCH_USER_ID = 4,      ///< setting the user id
    LAUNCH_PARENT_DEATH = 5, ///< asking for the parent-death signal
    LAUNCH_EXEC = 6,         ///< the exec itself
    LAUNCH_SESSION = 7,      ///< starting a new session (detached starts)
    LAUNCH_FORK = 8,         ///< the second fork (detached starts)
};

/// What a new process reports to the process that started it, through a
/// close-on-exec pipe; a successful exec reports nothing (the pipe just ends).
struct LaunchReport {
    int stage = 0;
    int error = 0;
};

/// Blocking wait for process pid, repeated while a signal interrupts it.
/// Returns what waitpid returned (pid once reaped, -1 on failure); status
/// gets the wait status when reaped.
pid_t reapProcess(pid_t pid, int& status);

/// The group id of uid's password record and the user's full group list
/// (that group included; just that group when the list cannot be read).
/// False when uid has no password record. Reentrant.
bool lookUpUserGroups(uid_t uid, gid_t& gid, std::vector<gid_t>& groups);

/// True unless the calling process already is uid and gid, real and
/// effective: switching to oneself changes nothing, and an ordinary user
/// could not set its groups anyway.
bool needsIdentitySwitch(uid_t uid, gid_t gid);

/// Async-signal-safe. Sets the supplementary groups, the group id and the
/// user id, in that order, and checks that the ids took (real and
/// effective). 0 on success, else the failing stage (LAUNCH_GROUPS,
/// LAUNCH_GROUP_ID or LAUNCH_USER_ID) with errno set.
int switchIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);

/// Copies of a program path and its arguments, and the null-terminated
/// vector over them that a start takes as argv. The vector stays valid for
/// the object's life; the object is not copied or moved.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& arguments);
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    /// argv: the program, the arguments in order, then a null.
    char* const* data() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

/// One program start, prepared in the calling process and carried out in a
/// new process (or, in exec-only mode, in the calling process itself).
/// Threading: prepare and the log helpers run in the calling thread; the
/// const operations marked async-signal-safe may run in a forked child.
class ProgramLaunch {
public:
    ProgramLaunch();
    ProgramLaunch(const ProgramLaunch&) = delete;
    ProgramLaunch& operator=(const ProgramLaunch&) = delete;

    /// Checks argv[0] (an existing regular file in an allowed location,
    /// judged by its real path), remembers that real path as the file to
    /// exec, and resolves the user to switch to when userId is above 0
    /// (password record and group list). Logs each refusal behind
    /// "<prefix>: " and returns false; argv and envp must outlive the start.
    bool prepare(const std::string& prefix, char* const argv[], int userId, char* const envp[]);

    /// Leaves signalNumber ignored in the program (a detached program keeps
    /// SIGHUP and SIGCHLD ignored); every other signal gets its default.
    void keepIgnored(int signalNumber);

    /// Async-signal-safe. Gives every signal its default disposition (but
    /// those kept ignored) and unblocks all of them, marks every descriptor
    /// above 2 close-on-exec, switches user (when prepared so), asks for
    /// SIGKILL at the parent's death unless keepAfterParentExit (ending at
    /// once when the parent parentPid is already gone), sleeps delayMs when
    /// above 0 and execs the prepared file. Before that sleep it closes
    /// *reportFd (when given) and sets it to -1, so the starter stops
    /// waiting; a failed exec after a delay is then told only by the exit
    /// status. Returns only on failure, with the failing step and its error
    /// number.
    LaunchReport execOrReport(bool keepAfterParentExit, pid_t parentPid, int delayMs = 0,
                              int* reportFd = nullptr) const;

    /// Makes the close-on-exec report pipe, both ends above descriptor 2 (so
    /// that setting up 0 to 2 in the new process never overwrites them).
    /// False with errno set when it cannot be made.
    static bool openReportPipe(int fds[2]);
    /// Async-signal-safe. Writes a report to fd (ignored when fd < 0).
    static void writeReport(int fd, int stage, int error);
    /// Reads reports from fd until its end; returns them in order.
    static std::vector<LaunchReport> readReports(int fd);
    /// Logs a report of stages LAUNCH_DESCRIPTORS to LAUNCH_EXEC at error level.
    static void logReport(const std::string& prefix, const std::string& argv0, int userId,
                          const LaunchReport& report);

    /// Async-signal-safe: marks every descriptor from 3 up close-on-exec.
    /// maxFd bounds the fall-back loop for kernels without close_range.
    static bool markDescriptorsCloseOnExec(int maxFd);

    /// Async-signal-safe: the signal state a started program begins with.
    /// The starting thread may block signals (POCO's threads block SIGTERM,
    /// SIGQUIT and SIGPIPE) and the process may ignore some; both would pass
    /// through the exec and leave the program deaf to them. Every signal
    /// but those in keepIgnored gets its default disposition, then the mask
    /// is cleared.
    static void resetSignals(const sigset_t& keepIgnored);

private:
    std::string path_;
    char* const* argv_ = nullptr;
    char* const* envp_ = nullptr;
    bool switchUser_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
    sigset_t keepIgnored_;
    int maxFd_ = 1024;
};

}  // namespace orv
