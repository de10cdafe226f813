#include "common/system/OrvProcessLaunch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/core/OrvLogger.h"
#include "common/system/OrvProcess.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvStringUtils.h"

extern char** environ;

namespace orv {

namespace {

// Async-signal-safe: nanosleep, resumed for the rest after an interruption.
void sleepInChild(int ms) {
    struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

pid_t reapProcess(pid_t pid, int& status) {
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped;
}

bool lookUpUserGroups(uid_t uid, gid_t& gid, std::vector<gid_t>& groups) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384u);
    struct passwd record;
    struct passwd* found = nullptr;
    for (;;) {
        const int rc = getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return false;
        break;
    }
    gid = record.pw_gid;
    groups.clear();
    int count = 0;
    gid_t probe = 0;
    getgrouplist(record.pw_name, gid, &probe, &count);
    if (count > 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(record.pw_name, gid, groups.data(), &count) < 0) count = 0;
        groups.resize(static_cast<size_t>(count > 0 ? count : 0));
    }
    if (groups.empty()) groups.push_back(gid);
    return true;
}

bool needsIdentitySwitch(uid_t uid, gid_t gid) {
    return !(::getuid() == uid && ::geteuid() == uid && ::getgid() == gid && ::getegid() == gid);
}

int switchIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    // Groups first, then the group id, then the user id: after the last one
    // nothing else could be changed any more.
    if (::setgroups(groups.size(), groups.data()) != 0) return LAUNCH_GROUPS;
    errno = 0;
    if (::setgid(gid) != 0 || ::getgid() != gid || ::getegid() != gid) {
        if (errno == 0) errno = EPERM;
        return LAUNCH_GROUP_ID;
    }
    if (::setuid(uid) != 0 || ::getuid() != uid || ::geteuid() != uid) {
        if (errno == 0) errno = EPERM;
        return LAUNCH_USER_ID;
    }
    return 0;
}

ArgumentVector::ArgumentVector(const std::string& program, const std::vector<std::string>& arguments) {
    strings_.reserve(arguments.size() + 1);
    strings_.push_back(program);
    strings_.insert(strings_.end(), arguments.begin(), arguments.end());
    pointers_.reserve(strings_.size() + 1);
    for (std::string& text : strings_) pointers_.push_back(&text[0]);
    pointers_.push_back(nullptr);
}

ProgramLaunch::ProgramLaunch() { sigemptyset(&keepIgnored_); }

void ProgramLaunch::keepIgnored(int signalNumber) { sigaddset(&keepIgnored_, signalNumber); }

bool ProgramLaunch::prepare(const std::string& prefix, char* const argv[], int userId, char* const envp[]) {
    const std::string argv0 = (argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
    if (argv == nullptr || argv[0] == nullptr || checkFileAttributes(argv0, IS_EXISTING) != 0) {
        logError(prefix + ": Can't locate '" + argv0 + "'");
        return false;
    }
    // The file that is judged is the file that is executed: its real path.
    char* real = ::realpath(argv0.c_str(), nullptr);
    if (real == nullptr) {
        logError(prefix + ": Can't locate '" + argv0 + "'");
        return false;
    }
    path_ = real;
    std::free(real);
    if (!isAllowedProgramLocation(path_)) {
        logCritical(prefix + ": Location banned, will not start '" + argv0 + "'");
        return false;
    }
    argv_ = argv;
    envp_ = envp;

    switchUser_ = false;
    groups_.clear();
    if (userId > 0) {
        const uid_t uid = static_cast<uid_t>(userId);
        gid_t gid = 0;
        std::vector<gid_t> groups;
        if (!lookUpUserGroups(uid, gid, groups)) {
            logError(prefix + ": Can't find user id " + std::to_string(userId) + ", will not start '" + argv0 +
                     "'");
            return false;
        }
        if (needsIdentitySwitch(uid, gid)) {
            groups_ = std::move(groups);
            switchUser_ = true;
            uid_ = uid;
            gid_ = gid;
        }
    }
    long openMax = sysconf(_SC_OPEN_MAX);
    maxFd_ = (openMax > 0 && openMax < INT_MAX) ? static_cast<int>(openMax) : 1024;
    return true;
}

// Marked rather than closed: they all go at the exec, yet until then the
// report pipe (and, in exec-only mode, the logger's file) still work.
bool ProgramLaunch::markDescriptorsCloseOnExec(int maxFd) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return true;
    // Older kernels: one descriptor at a time (EBADF for the unused ones).
    for (int fd = 3; fd < maxFd; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return false;
    }
    return true;
}

void ProgramLaunch::resetSignals(const sigset_t& keepIgnored) {
    // Dispositions first: once the mask is cleared, a pending or arriving
    // signal must meet the program's defaults, not a handler of ours.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        action.sa_handler = sigismember(&keepIgnored, sig) == 1 ? SIG_IGN : SIG_DFL;
        ::sigaction(sig, &action, nullptr);  // the C library's own signals refuse: they need nothing
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

LaunchReport ProgramLaunch::execOrReport(bool keepAfterParentExit, pid_t parentPid, int delayMs,
                                         int* reportFd) const {
    LaunchReport report;
    resetSignals(keepIgnored_);
    if (!markDescriptorsCloseOnExec(maxFd_)) {
        report.stage = LAUNCH_DESCRIPTORS;
        report.error = errno;
        return report;
    }
    if (switchUser_) {
        const int stage = switchIdentity(uid_, gid_, groups_);
        if (stage != 0) {
            report.stage = stage;
            report.error = errno;
            return report;
        }
    }
    // After the user switch, which would clear it.
    if (!keepAfterParentExit) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            report.stage = LAUNCH_PARENT_DEATH;
            report.error = errno;
            return report;
        }
        // The parent may have ended before the request was in place.
        if (parentPid > 0 && ::getppid() != parentPid) ::_exit(255);
    }
    // The second half of the delay: the starter slept the first before the
    // fork and need not wait for this one.
    if (delayMs > 0) {
        if (reportFd != nullptr && *reportFd >= 0) {
            ::close(*reportFd);
            *reportFd = -1;
        }
        sleepInChild(delayMs);
    }
    ::execve(path_.c_str(), argv_, envp_ != nullptr ? envp_ : environ);
    report.stage = LAUNCH_EXEC;
    report.error = errno;
    return report;
}

bool ProgramLaunch::openReportPipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 3) continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        const int error = errno;
        ::close(fds[i]);
        fds[i] = moved;
        if (moved < 0) {
            if (fds[1 - i] >= 0) ::close(fds[1 - i]);
            fds[0] = fds[1] = -1;
            errno = error;
            return false;
        }
    }
    return true;
}

void ProgramLaunch::writeReport(int fd, int stage, int error) {
    if (fd < 0) return;
    LaunchReport report;
    report.stage = stage;
    report.error = error;
    const char* data = reinterpret_cast<const char*>(&report);
    size_t done = 0;
    while (done < sizeof report) {
        ssize_t n = ::write(fd, data + done, sizeof report - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::vector<LaunchReport> ProgramLaunch::readReports(int fd) {
    std::vector<LaunchReport> reports;
    LaunchReport report;
    char* data = reinterpret_cast<char*>(&report);
    size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd, data + have, sizeof report - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        if (have == sizeof report) {
            reports.push_back(report);
            have = 0;
        }
    }
    return reports;
}

void ProgramLaunch::logReport(const std::string& prefix, const std::string& argv0, int userId,
                              const LaunchReport& report) {
    const std::string error = systemErrorText(report.error);
    switch (report.stage) {
    case LAUNCH_EXEC:
        logError(prefix + ": Can't start program '" + argv0 + "': '" + error + "'");
        break;
    case LAUNCH_GROUPS:
    case LAUNCH_GROUP_ID:
    case LAUNCH_USER_ID:
        logError(prefix + ": Can't switch to user id " + std::to_string(userId) + " for '" + argv0 + "': '" +
                 error + "'");
        break;
    case LAUNCH_PARENT_DEATH:
        logError(prefix + ": Can't set the parent-death signal for '" + argv0 + "': '" + error + "'");
        break;
    case LAUNCH_DESCRIPTORS:
        logError(prefix + ": Can't set up descriptors for '" + argv0 + "': '" + error + "'");
        break;
    default:
        break;
    }
}

}  // namespace orv
