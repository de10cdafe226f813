#include "common/system/OrvProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/core/OrvLogger.h"
#include "common/system/OrvProcessLaunch.h"
#include "common/system/OrvExecutables.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvPaths.h"
#include "common/system/OrvStringUtils.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

constexpr int CAPTURE_BUFFER_SIZE = 65000;
constexpr int CAPTURE_SILENCE_MS = 16000;

// Built on first use, so that it is there for callers of any start-up order.
const std::string& defaultInstallBinDir() {
    static const std::string dir = std::string(kDefaultInstallDirectory) + "/bin/";
    return dir;
}

bool beginsWith(const std::string& text, const std::string& start) {
    return !start.empty() && text.compare(0, start.size(), start) == 0;
}

// A path that does not exist (so nothing can be started from it) is judged
// by its text made absolute, with ".", ".." and doubled separators resolved.
std::string normaliseLexically(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> cwd(PATH_MAX + 1);
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) absolute = std::string(cwd.data()) + "/" + absolute;
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= absolute.size()) {
        size_t end = absolute.find('/', pos);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string realProgramPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return normaliseLexically(path);
    std::string result(real);
    std::free(real);
    return result;
}

}  // namespace

bool startProgram(const std::string& prefix, char* const argv[], int* pidOut, int* stdinFd, int* outFdIn,
                  int* outFdOut, bool joinStderr, bool keepAfterParentExit, bool execOnly, int userId,
                  int delayMs, char* const envp[]) {
    ProgramLaunch launch;
    if (!launch.prepare(prefix, argv, userId, envp)) return false;
    const std::string argv0 = argv[0];

    // The first half of the delay; the new process takes the second before
    // its exec, so the program starts no sooner than twice the delay.
    if (delayMs > 0) {
        ORV_LOG_DEBUG(prefix + ": Delaying start of program '" + argv0 + "' by " + std::to_string(delayMs) + "ms");
        sleepMs(delayMs);
    }

    if (execOnly) {
        if (pidOut != nullptr) *pidOut = 0;
        LaunchReport report = launch.execOrReport(keepAfterParentExit, ::getppid(), delayMs);
        ProgramLaunch::logReport(prefix, argv0, userId, report);
        ::_exit(255);
    }

    int outFd = -1;
    int pipeFds[2] = {-1, -1};
    if (outFdIn != nullptr) {
        outFd = *outFdIn;
    } else {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            logError(prefix + ": pipe failed '" + systemErrorText(errno) + "'");
            return false;
        }
        outFd = pipeFds[1];
    }
    int reportFds[2] = {-1, -1};
    if (!ProgramLaunch::openReportPipe(reportFds)) {
        logError(prefix + ": pipe failed '" + systemErrorText(errno) + "'");
        if (pipeFds[0] >= 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        return false;
    }
    const int inFd = stdinFd != nullptr ? *stdinFd : -1;
    const pid_t parentPid = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The new process: async-signal-safe calls only from here on.
        int reportFd = reportFds[1];
        int out = outFd;
        int in = inFd;
        // Sources among 0..2 are moved up first, so that no dup2 below
        // overwrites one still needed, and none is left close-on-exec.
        if (out >= 0 && out < 3) out = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
        if (in >= 0 && in < 3) in = ::fcntl(in, F_DUPFD_CLOEXEC, 3);
        bool ok = out >= 0 && (inFd < 0 || in >= 0);
        ok = ok && ::dup2(out, 1) == 1;
        if (ok && in >= 0) ok = ::dup2(in, 0) == 0;
        if (ok) {
            if (joinStderr) {
                ok = ::dup2(out, 2) == 2;
            } else {
                ::close(2);
            }
        }
        if (!ok) {
            ProgramLaunch::writeReport(reportFd, LAUNCH_DESCRIPTORS, errno);
            ::_exit(255);
        }
        LaunchReport report = launch.execOrReport(keepAfterParentExit, parentPid, delayMs, &reportFd);
        ProgramLaunch::writeReport(reportFd, report.stage, report.error);
        ::_exit(255);
    }

    const int forkError = errno;
    if (pidOut != nullptr) *pidOut = pid < 0 ? -1 : pid;
    ::close(reportFds[1]);
    if (pid < 0) {
        logError(prefix + ": fork failed '" + systemErrorText(forkError) + "'");
        ::close(reportFds[0]);
        if (pipeFds[0] >= 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
        return false;
    }
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (outFdOut != nullptr) *outFdOut = outFdIn != nullptr ? *outFdIn : pipeFds[0];
    else if (pipeFds[0] >= 0) ::close(pipeFds[0]);

    // Ends at the exec (close-on-exec), or before the new process's own
    // delay, or brings the reason it failed.
    for (const LaunchReport& report : ProgramLaunch::readReports(reportFds[0]))
        ProgramLaunch::logReport(prefix, argv0, userId, report);
    ::close(reportFds[0]);
    return true;
}

bool startProgramPiped(const std::string& prefix, char* const argv[], int* pidOut, int* outFdOut,
                       bool joinStderr) {
    return startProgram(prefix, argv, pidOut, nullptr, nullptr, outFdOut, joinStderr, false, false, -1, 0,
                        nullptr);
}

bool startCommandLine(const std::string& prefix, const std::string& program, const std::string& argumentText,
                      int* pidOut, int* outFdOut, bool joinStderr) {
    if (!program.empty() && checkFileAttributes(program, IS_EXECUTABLE) != 0) {
        logWarning("Can't find program '" + program + "', '" + systemErrorText(errno) + "'");
        return false;
    }
    char* tokenCopy = nullptr;
    char** argv = buildArgumentVector(program, argumentText, &tokenCopy);
    if (argv == nullptr) return false;
    bool started = startProgramPiped(prefix, argv, pidOut, outFdOut, joinStderr);
    std::free(argv[0]);
    std::free(argv);
    std::free(tokenCopy);
    return started;
}

bool runAndCapture(const std::string& prefix, const std::string& program, const std::string& argumentText,
                   char* buffer, int bufferSize, int* length, bool* started, bool joinStderr) {
    int total = -1;
    int pid = -1;
    int fd = -1;
    const bool ok = startCommandLine(prefix, program, argumentText, &pid, &fd, joinStderr);
    if (started != nullptr) *started = ok;
    if (ok && pid > 0) {
        ORV_LOG_TRACE(prefix + ": Successfully launched " + program + " " + argumentText);
        total = 0;
        const int size = (buffer != nullptr && bufferSize > 0) ? bufferSize : 0;
        for (;;) {
            // poll, not select: the descriptor may lie above 1023.
            struct pollfd ready = {fd, POLLIN, 0};
            int n = ::poll(&ready, 1, CAPTURE_SILENCE_MS);
            if (n != 1) {
                const int pollError = errno;
                ORV_LOG_DEBUG(prefix + ": Select on input returned '" + std::to_string(n) + "', '" +
                              systemErrorText(pollError) + "'");
                if (n < 0 && pollError == EINTR) continue;
                break;
            }
            if (total >= size) break;
            ssize_t got = ::read(fd, buffer + total, static_cast<size_t>(size - total));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            total += static_cast<int>(got);
        }
        ORV_LOG_TRACE(prefix + ": Received total of " + std::to_string(total) + " bytes");
        ::kill(pid, SIGKILL);
        int status = 0;
        reapProcess(pid, status);
        if (fd >= 0) ::close(fd);
        if (length != nullptr) *length = total;
        return total > 0;
    }
    if (fd >= 0) ::close(fd);
    if (length != nullptr) *length = total;
    ORV_LOG_DEBUG(prefix + ": Can't execute " + program + " with '" + argumentText + "'");
    return false;
}

bool runAndCheckOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                       bool* check, bool* started, bool joinStderr) {
    std::vector<char> buffer(CAPTURE_BUFFER_SIZE);
    int length = -1;
    if (!runAndCapture(prefix, program, argumentText, buffer.data(), CAPTURE_BUFFER_SIZE, &length, started,
                       joinStderr)) {
        if (check != nullptr) *check = false;
        return false;
    }
    if (check == nullptr || !*check) return false;
    bool nonZero = false;
    for (int i = 0; i < length && !nonZero; ++i) nonZero = buffer[static_cast<size_t>(i)] != 0;
    *check = nonZero;
    return nonZero;
}

bool runAndCheckOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                       bool* check, bool* started) {
    return runAndCheckOutput(prefix, program, argumentText, check, started, false);
}

bool runAndGetOutput(const std::string& prefix, const std::string& program, const std::string& argumentText,
                     std::string& output, bool* started, bool joinStderr) {
    output.clear();
    std::vector<char> buffer(CAPTURE_BUFFER_SIZE);
    int length = -1;
    if (!runAndCapture(prefix, program, argumentText, buffer.data(), CAPTURE_BUFFER_SIZE, &length, started,
                       joinStderr))
        return false;
    output.assign(buffer.data(), ::strnlen(buffer.data(), static_cast<size_t>(length)));
    return length > 0;
}

int countArguments(const std::string& argumentText) {
    int tokens = 0;
    bool inToken = false;
    for (char c : argumentText) {
        if (c == ' ') {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++tokens;
        }
    }
    return tokens + 1 < 2 ? 2 : tokens + 1;
}

char** buildArgumentVector(const std::string& program, const std::string& argumentText, char** tokenCopy) {
    if (tokenCopy != nullptr) *tokenCopy = nullptr;
    const int count = countArguments(argumentText);
    char** argv = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    char* copy = ::strdup(argumentText.c_str());
    char* path = ::strdup(program.c_str());
    if (argv == nullptr || copy == nullptr || path == nullptr) {
        std::free(argv);
        std::free(copy);
        std::free(path);
        return nullptr;
    }
    argv[0] = path;
    int slot = 1;
    char* state = nullptr;
    for (char* token = ::strtok_r(copy, " ", &state); token != nullptr && slot < count;
         token = ::strtok_r(nullptr, " ", &state))
        argv[slot++] = token;
    argv[slot] = nullptr;
    if (tokenCopy != nullptr) *tokenCopy = copy;
    else std::free(copy);
    return argv;
}

bool isRunningAsRoot() { return ::getuid() == 0 || ::geteuid() == 0; }

bool isAllowedProgramLocation(const std::string& path) {
    const std::string real = realProgramPath(path);
    for (int i = 0; systemProgramDirectories[i][0] != '\0'; ++i)
        if (beginsWith(real, systemProgramDirectories[i])) return true;
    if (!beginsWith(real, defaultInstallBinDir())) return true;
    if (applicationPath.empty()) {
        logWarning("Application path currently not set, default path is " + defaultInstallBinDir());
        applicationPath = defaultInstallBinDir();
    }
    return beginsWith(real, applicationPath) ||
           beginsWith(real, "/Applications/VirtualHereServer.app/Contents/MacOS/") ||
           beginsWith(real, "/Applications/VirtualHere.app/Contents/MacOS/");
}

bool terminateProcess(int pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

bool killProcess(int pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

bool isProcessAlive(int pid) { return checkFileAttributes("/proc/" + std::to_string(pid), IS_DIRECTORY) == 0; }

}  // namespace orv
