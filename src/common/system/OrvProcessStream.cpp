#include "common/system/OrvProcessStream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/core/OrvLogger.h"
#include "common/system/OrvProcess.h"
#include "common/system/OrvProcessLaunch.h"
#include "common/system/OrvExecutables.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Closes a connecting pipe's write end: through the write stream that a
// left program's start put on it, or directly when there is none.
void closeWriteEnd(ChildProcess& writer, FILE* stream, int& fd) {
    if (stream != nullptr) {
        std::fclose(stream);
        if (writer.output == stream) writer.output = nullptr;
        fd = -1;
    } else {
        closeIfOpen(fd);
    }
}

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    char bytes[1024];
    for (;;) {
        ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(bytes, static_cast<size_t>(n));
        if (text.size() > 65536) break;
    }
    ::close(fd);
    return text;
}

// Whether process pid is an instance of program that belongs to us: its real
// user is ours (or root), and its executable is the given file (a path) or
// a file of the given name (a bare name). A process that merely carries the
// name may be anyone's. The executable of a privileged process cannot be
// read by an ordinary user; such a process counts by its name.
bool isOurProgram(int pid, const std::string& program) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::string status = readSmallFile(dir + "/status");
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long realUid = std::strtoul(status.c_str() + at + 5, &end, 10);
    if (end == status.c_str() + at + 5) return false;
    const char* effective = end;
    const unsigned long effectiveUid = std::strtoul(effective, &end, 10);
    if (end == effective) return false;
    if (realUid != ::getuid() && realUid != ::geteuid() && realUid != 0) return false;

    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink((dir + "/exe").c_str(), target, PATH_MAX);
    if (length <= 0) {
        // A privileged process (a helper run by root, or set-user-id root)
        // hides its executable from an ordinary user. It was started by root
        // or by this user, so the name that pidof matched stands.
        const int error = errno;
        return length < 0 && (error == EACCES || error == EPERM) && (realUid == 0 || effectiveUid == 0);
    }
    const std::string exe(target, static_cast<size_t>(length));
    if (program.find('/') != std::string::npos) {
        char* real = ::realpath(program.c_str(), nullptr);
        if (real == nullptr) return false;
        const bool same = exe == real;
        std::free(real);
        return same;
    }
    const size_t slash = exe.rfind('/');
    return exe.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, program) == 0;
}

}  // namespace

FILE* startProgramStream(ChildProcess& child, const std::string& prefix, const std::string& program,
                         const std::vector<std::string>& arguments, int* stdinFd, int* outFd, int* fdOut,
                         bool joinStderr, int keepAfterParentExit, int execOnly) {
    if (child.output != nullptr) {
        std::fclose(child.output);
        child.output = nullptr;
    }
    ArgumentVector argv(program, arguments);
    int fd = -1;
    const bool started = startProgram(prefix, argv.data(), &child.pid, stdinFd, outFd, &fd, joinStderr,
                                      keepAfterParentExit != 0, execOnly != 0, -1, 0, nullptr);
    if (child.pid < 0) child.pid = 0;  // a failed fork leaves no process to hold
    if (!started) return nullptr;

    FILE* stream = nullptr;
    if (outFd == nullptr) {
        stream = ::fdopen(fd, "r");
        if (stream == nullptr) {
            logError(prefix + ": Error re-opening pipe output '" + systemErrorText(errno) + "'");
            // Nobody else would close it.
            if (fdOut == nullptr) closeIfOpen(fd);
        }
    } else {
        stream = ::fdopen(fd, "w");
        if (stream == nullptr) logError(prefix + ": Error re-opening pipe output (w) '" + systemErrorText(errno) + "'");
    }
    if (fdOut != nullptr) *fdOut = fd;
    child.output = stream;
    return stream;
}

FILE* startProgramStream(ChildProcess& child, const std::string& prefix, const std::string& program,
                         const std::vector<std::string>& arguments, int* fdOut, bool joinStderr) {
    return startProgramStream(child, prefix, program, arguments, nullptr, nullptr, fdOut, joinStderr, 1, 0);
}

bool daemonize(const std::string& prefix, const std::string& program, const std::vector<std::string>& arguments) {
    // Everything is prepared here: the processes forked below only make
    // async-signal-safe calls and report back through the pipe.
    ArgumentVector argv(program, arguments);
    ProgramLaunch launch;
    if (!launch.prepare(prefix, argv.data(), -1, nullptr)) return false;
    // The only signals the detached program inherits ignored; every other
    // one starts at its default, whatever the caller had.
    launch.keepIgnored(SIGHUP);
    launch.keepIgnored(SIGCHLD);
    int reportFds[2];
    if (!ProgramLaunch::openReportPipe(reportFds)) {
        logError(prefix + ": pipe failed '" + systemErrorText(errno) + "'");
        return false;
    }

    const pid_t first = ::fork();
    if (first < 0) {
        logCritical("Error during fork(), err '" + systemErrorText(errno) + "'");
        ::close(reportFds[0]);
        ::close(reportFds[1]);
        return false;
    }
    if (first == 0) {
        const int reportFd = reportFds[1];
        ::close(reportFds[0]);
        if (::setsid() < 0) ProgramLaunch::writeReport(reportFd, LAUNCH_SESSION, errno);
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, &ignore, nullptr);
        ::sigaction(SIGHUP, &ignore, nullptr);
        const pid_t second = ::fork();
        if (second < 0) {
            ProgramLaunch::writeReport(reportFd, LAUNCH_FORK, errno);
            ::_exit(255);
        }
        if (second > 0) ::_exit(0);
        const LaunchReport report = launch.execOrReport(true, 0);
        ProgramLaunch::writeReport(reportFd, report.stage, report.error);
        ::_exit(255);
    }

    ::close(reportFds[1]);
    // Ends when the first child has gone and the program has been executed.
    const std::vector<LaunchReport> reports = ProgramLaunch::readReports(reportFds[0]);
    ::close(reportFds[0]);
    int status = 0;
    const pid_t reaped = reapProcess(first, status);

    bool started = true;
    for (const LaunchReport& report : reports) {
        if (report.stage == LAUNCH_SESSION) {
            logError("Child(1): Can't change session leader '" + systemErrorText(report.error) + "'");
        } else if (report.stage == LAUNCH_FORK) {
            logError("Child(1, " + std::to_string(first) + "): Error during fork(), err '" +
                     systemErrorText(report.error) + "'");
            started = false;
        } else {
            ProgramLaunch::logReport(prefix, program, -1, report);
            started = false;
        }
    }
    if (reaped != first) {
        logCritical("Failed to wait for process with pid " + std::to_string(first));
        return false;
    }
    return started;
}

FILE* connectPrograms(const std::string& prefix, int* leftStdin, ChildProcess& left, const std::string& leftProgram,
                      const std::vector<std::string>& leftArguments, ChildProcess& right,
                      const std::string& rightProgram, const std::vector<std::string>& rightArguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        logError(prefix + ": Opening connecting pipe failed");
        return nullptr;
    }
    int readEnd = pipeFds[0];
    int writeEnd = pipeFds[1];
    FILE* output = startProgramStream(right, prefix + " (right)", rightProgram, rightArguments, &readEnd, nullptr,
                                      nullptr, true, 0, 0);
    if (output == nullptr) {
        logError(prefix + ": Starting " + rightProgram + " failed");
        closeIfOpen(readEnd);
        closeIfOpen(writeEnd);
        return nullptr;
    }
    FILE* feed = startProgramStream(left, prefix + " (left)", leftProgram, leftArguments, leftStdin, &writeEnd,
                                    nullptr, false, 1, 0);
    if (feed == nullptr) logError(prefix + ": Starting " + leftProgram + " failed");
    // The caller holds no end: the right program sees the end of its input
    // as soon as the left one ends.
    closeWriteEnd(left, feed, writeEnd);
    closeIfOpen(readEnd);
    return output;
}

FILE* connectPrograms(const std::string& prefix, int* firstStdin, ChildProcess& first,
                      const std::string& firstProgram, const std::vector<std::string>& firstArguments,
                      ChildProcess& middle, const std::string& middleProgram,
                      const std::vector<std::string>& middleArguments, ChildProcess& right,
                      const std::string& rightProgram, const std::vector<std::string>& rightArguments) {
    int toMiddle[2] = {-1, -1};
    int toRight[2] = {-1, -1};
    if (::pipe2(toMiddle, O_CLOEXEC) != 0 || ::pipe2(toRight, O_CLOEXEC) != 0) {
        logError(prefix + ": Opening connecting pipe failed, '" + systemErrorText(errno) + "'");
        for (int& fd : toMiddle) closeIfOpen(fd);
        for (int& fd : toRight) closeIfOpen(fd);
        return nullptr;
    }
    FILE* output = startProgramStream(right, prefix + " (right)", rightProgram, rightArguments, &toRight[0],
                                      nullptr, nullptr, true, 0, 0);
    if (output == nullptr) {
        logError(prefix + ": Starting " + rightProgram + " failed");
        for (int& fd : toMiddle) closeIfOpen(fd);
        for (int& fd : toRight) closeIfOpen(fd);
        return nullptr;
    }
    FILE* middleFeed = startProgramStream(middle, prefix + " (left)", middleProgram, middleArguments,
                                          &toMiddle[0], &toRight[1], nullptr, false, 1, 0);
    FILE* firstFeed = nullptr;
    if (middleFeed == nullptr) {
        logError(prefix + ": Starting " + middleProgram + " failed");
    } else {
        firstFeed = startProgramStream(first, prefix + " (left)", firstProgram, firstArguments, firstStdin,
                                       &toMiddle[1], nullptr, false, 1, 0);
        if (firstFeed == nullptr) logError(prefix + ": Starting " + firstProgram + " failed");
    }
    closeWriteEnd(middle, middleFeed, toRight[1]);
    closeWriteEnd(first, firstFeed, toMiddle[1]);
    closeIfOpen(toRight[0]);
    closeIfOpen(toMiddle[0]);
    return output;
}

int getProgramPid(const std::string& program) {
    const size_t slash = program.rfind('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    const std::string pidof = findExecutable(CMD_PIDOF, false);
    ChildProcess child;
    // Every match, not only one: a process that merely carries the name must
    // not hide ours.
    FILE* stream = startProgramStream(child, "getPID", pidof, {"-o", std::to_string(::getpid()), name}, nullptr,
                                      false);
    if (stream == nullptr) return 0;
    // The whole output: a list cut at a fixed length would end in part of a
    // number, read as another process.
    std::string ids;
    char bytes[4096];
    size_t got;
    while ((got = std::fread(bytes, 1, sizeof bytes, stream)) > 0) ids.append(bytes, got);
    const char* cursor = ids.c_str();
    for (;;) {
        char* end = nullptr;
        const long found = std::strtol(cursor, &end, 10);
        if (end == cursor) break;
        if (found > 0 && found <= INT_MAX && isOurProgram(static_cast<int>(found), program))
            return static_cast<int>(found);
        cursor = end;
    }
    return 0;
}

bool isProgramRunning(const std::string& program) { return getProgramPid(program) > 0; }

bool stopProgram(const std::string& program) {
    const int pid = getProgramPid(program);
    if (pid <= 0) return false;
    if (::kill(pid, SIGTERM) != 0) {
        logError("Can't terminate " + program + ", '" + systemErrorText(errno) + "'");
        return false;
    }
    return true;
}

void logProcessList(const std::string& /*program*/) {
    ChildProcess child;
    FILE* stream = startProgramStream(child, "listProcesses", findExecutable(CMD_PS, false), {"-ef"}, nullptr,
                                      false);
    if (stream == nullptr) return;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, stream) > 0) logDebug(line);
    std::free(line);
}

}  // namespace orv
