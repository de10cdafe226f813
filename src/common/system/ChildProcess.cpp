#include "common/system/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/system/OrvProcess.h"
#include "common/system/OrvProcessLaunch.h"
#include "common/system/OrvFileCheck.h"
#include "common/system/OrvTime.h"

namespace orv {

namespace {

constexpr size_t COMMAND_LINE_LIMIT = 3060;

int openProcessDescriptor(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

ChildProcess::~ChildProcess() { terminate(); }

void ChildProcess::record(int status) {
    if (WIFEXITED(status)) {
        exited = true;
        exitCode = WEXITSTATUS(status);
    }
}

bool ChildProcess::run(const std::string& prefix, const std::string& program,
                       const std::vector<std::string>& arguments, bool wait, bool execOnly, int userId, int delayMs,
                       int* outFd, char* const envp[]) {
    if (output != nullptr) {
        std::fclose(output);
        output = nullptr;
    }
    ArgumentVector argv(program, arguments);

    // Nobody reads the output of a program started without a descriptor:
    // it goes to the null device rather than into a pipe that would fill up.
    int sink = -1;
    int* target = outFd;
    if (outFd == nullptr && !execOnly) {
        sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (sink >= 0) target = &sink;
    }
    int handedBack = -1;
    const bool started = startProgram(prefix, argv.data(), &pid, nullptr, target, &handedBack, true,
                                      keepAfterParentExit, execOnly, userId, delayMs, envp);
    if (pid < 0) pid = 0;  // a failed fork leaves no process to hold
    if (sink >= 0) {
        ::close(sink);
    } else if (outFd == nullptr && started && handedBack >= 0) {
        // No null device: without a reader the program gets EPIPE, never a block.
        ::close(handedBack);
    }
    if (wait) this->wait();
    return started;
}

void ChildProcess::wait() {
    if (pid <= 0) return;
    int status = 0;
    if (reapProcess(pid, status) == pid) record(status);
    pid = 0;
}

bool ChildProcess::waitFor(int timeoutMs) {
    if (pid <= 0) return false;
    int status = 0;
    const int descriptor = openProcessDescriptor(pid);
    if (descriptor < 0) {
        // No process descriptors: one look, the whole time-out, one more look.
        pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped != pid) {
            sleepMs(timeoutMs);
            reaped = ::waitpid(pid, &status, WNOHANG);
        }
        if (reaped != pid) return false;
        record(status);
        pid = 0;
        return true;
    }
    const uint64_t start = getMonotonicTimeMs();
    int64_t remaining = timeoutMs;
    bool ended = false;
    while (remaining > 0) {
        struct pollfd ready = {descriptor, POLLIN, 0};
        // A time-out, a failed poll and an interrupting signal all end the
        // wait with false; the handle still holds the process.
        const int n = ::poll(&ready, 1, static_cast<int>(remaining));
        if (n != 1) break;
        const pid_t reaped = ::waitpid(pid, &status, 0);
        if (reaped < 0 && errno == EINTR) {
            remaining = timeoutMs - static_cast<int64_t>(getMonotonicTimeMs() - start);
            continue;
        }
        if (reaped == pid) record(status);
        pid = 0;
        ended = true;
        break;
    }
    ::close(descriptor);
    return ended;
}

bool ChildProcess::isRunning() {
    if (pid <= 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        // Reaped here: keep its exit, it cannot be asked for again.
        record(status);
        pid = 0;
        return false;
    }
    return true;
}

void ChildProcess::terminate() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        wait();
    }
    if (output != nullptr) {
        std::fclose(output);
        output = nullptr;
    }
}

void ChildProcess::sendSignal(int signalNumber) {
    if (pid > 0) ::kill(pid, signalNumber);
}

bool ChildProcess::awaitOutput() {
    if (output == nullptr) return false;
    char bytes[4];
    return std::fread(bytes, 1, sizeof bytes, output) > 0;
}

std::string getProcessCommand(int pid) {
    FILE* stream = safeFopen("/proc/" + std::to_string(pid) + "/cmdline", OPEN_READ, false, false, false);
    if (stream == nullptr) return std::string();
    char bytes[COMMAND_LINE_LIMIT];
    const size_t got = std::fread(bytes, 1, sizeof bytes, stream);
    std::fclose(stream);
    if (got == 0 || bytes[0] == '\n') return std::string();
    size_t end = 0;
    while (end < got && bytes[end] != '\0') ++end;
    return std::string(bytes, end);
}

}  // namespace orv
