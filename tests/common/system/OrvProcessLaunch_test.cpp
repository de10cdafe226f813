// The signal state that started programs begin with, on every way of
// starting one, when the starting thread blocks signals (as POCO's threads
// do) and the process ignores some.
#include "common/system/OrvProcessLaunch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include "common/system/ChildProcess.h"
#include "common/system/OrvProcess.h"
#include "common/system/OrvProcessStream.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

// A program without POCO: libPocoFoundation blocks SIGPIPE in every program
// that loads it, whoever started it.
const std::string kSleep = "/bin/sleep";

constexpr unsigned long long bit(int signalNumber) { return 1ULL << (signalNumber - 1); }

struct SignalState {
    bool read = false;
    unsigned long long blocked = 0;
    unsigned long long ignored = 0;
};

SignalState signalStateOf(int pid) {
    SignalState state;
    std::istringstream in(test::readWholeFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            state.blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
            ++found;
        } else if (line.rfind("SigIgn:", 0) == 0) {
            state.ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
            ++found;
        }
    }
    state.read = found == 2;
    return state;
}

std::string commandLineOf(int pid) {
    return test::readWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
}

// The program has replaced the process once its executable is the program.
bool runsSleep(int pid) {
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, PATH_MAX);
    char* program = ::realpath(kSleep.c_str(), nullptr);
    const bool same = n > 0 && program != nullptr && std::string(target, static_cast<size_t>(n)) == program;
    std::free(program);
    return same;
}

// A process of ours that no other test starts: sleep with this argument.
// (Taken once, so a forked process of ours uses the same.)
const std::string& uniqueSleepArgument() {
    static const std::string argument = "3600." + std::to_string(::getpid());
    return argument;
}

// The detached sleep, found by its command line.
int findDetachedSleep() {
    const std::string wanted = kSleep + '\0' + uniqueSleepArgument() + '\0';
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    int found = 0;
    while (struct dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid > 0 && commandLineOf(pid) == wanted) found = pid;
    }
    ::closedir(proc);
    return found;
}

// Gone, or a zombie waiting for a reaper that is not us.
bool hasEnded(int pid) {
    const std::string status = test::readWholeFile("/proc/" + std::to_string(pid) + "/status");
    return status.empty() || status.find("\nState:\tZ") != std::string::npos;
}

// Ignores SIGUSR2 in the whole process while it lives.
class IgnoredSignal {
public:
    IgnoredSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGUSR2, &ignore, &saved_);
    }
    ~IgnoredSignal() { ::sigaction(SIGUSR2, &saved_, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    struct sigaction saved_ {};
};

class FunctionRunnable : public Poco::Runnable {
public:
    explicit FunctionRunnable(std::function<void()> body) : body_(std::move(body)) {}
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

// What a launch path's program was like, seen from the thread that started
// it (a program killed at the end of that thread must be examined there).
struct Observed {
    bool started = false;
    unsigned long long starterBlocked = 0;
    SignalState program;
    bool endedBySigterm = false;
};

// Starts "sleep 3600.<our pid>" and gives its pid (0: failed).
// Unless detached, the program is our child and the handle holds it, so
// that it is killed whatever the test finds.
struct LaunchPath {
    const char* name;
    std::function<int(ChildProcess& handle)> start;
    bool detached;
    unsigned long long expectedIgnored;
};

Observed observeOnPocoThread(const LaunchPath& path) {
    Observed seen;
    FunctionRunnable body([&] {
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (int sig = 1; sig < 64; ++sig)
            if (sigismember(&mask, sig) == 1) seen.starterBlocked |= bit(sig);

        ChildProcess handle;
        const int pid = path.start(handle);
        seen.started = pid > 0;
        if (!seen.started) return;
        if (!test::waitUntil([&] { return runsSleep(pid); })) return;
        seen.program = signalStateOf(pid);
        if (!terminateProcess(pid)) return;
        if (path.detached) {
            seen.endedBySigterm = test::waitUntil([&] { return hasEnded(pid); });
            if (!seen.endedBySigterm) killProcess(pid);
            return;
        }
        int status = 0;
        if (!test::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return;
        handle.pid = 0;  // reaped here
        seen.endedBySigterm = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    });
    Poco::Thread thread;
    thread.start(body);
    thread.join();
    return seen;
}

int startWithStartProgram(ChildProcess& handle) {
    ArgumentVector argv(kSleep, {uniqueSleepArgument()});
    int pid = 0;
    int fd = -1;
    if (!startProgram("t", argv.data(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0, nullptr)) return 0;
    ::close(fd);
    handle.pid = pid;
    return pid;
}

int startWithChildProcess(ChildProcess& handle) {
    if (!handle.run("t", kSleep, {uniqueSleepArgument()}, false, false, -1, 0, nullptr, nullptr)) return 0;
    return handle.pid;
}

int startWithProgramStream(ChildProcess& handle) {
    if (startProgramStream(handle, "t", kSleep, {uniqueSleepArgument()}, nullptr, false) == nullptr) return 0;
    return handle.pid;
}

// A forked process of this thread replaces itself with the program.
int startExecOnly(ChildProcess& handle) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ArgumentVector argv(kSleep, {uniqueSleepArgument()});
        int pidOut = -1;
        startProgram("t", argv.data(), &pidOut, nullptr, nullptr, nullptr, true, false, true, -1, 0, nullptr);
        ::_exit(99);
    }
    if (pid < 0) return 0;
    handle.pid = pid;
    return pid;
}

int startDetached(ChildProcess&) {
    if (!daemonize("daemon", kSleep, {uniqueSleepArgument()})) return 0;
    int pid = 0;
    test::waitUntil([&] { return (pid = findDetachedSleep()) > 0; });
    return pid;
}

TEST(LaunchSignals, ProgramsStartUnblockedAtDefaultsAndCanBeTerminated) {
    if (::access(kSleep.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << kSleep;
    const LaunchPath paths[] = {
        {"startProgram", startWithStartProgram, false, 0},
        {"ChildProcess::run", startWithChildProcess, false, 0},
        {"startProgramStream", startWithProgramStream, false, 0},
        {"exec-only startProgram", startExecOnly, false, 0},
        // A detached program keeps only SIGHUP and SIGCHLD ignored.
        {"daemonize", startDetached, true, bit(SIGHUP) | bit(SIGCHLD)},
    };
    // The detached program keeps descriptors 0 to 2: not the test runner's pipes.
    const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    IgnoredSignal ignored;

    Observed seen[sizeof paths / sizeof paths[0]];
    for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) seen[i] = observeOnPocoThread(paths[i]);

    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ::close(null);
    for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        SCOPED_TRACE(paths[i].name);
        // Otherwise the test would prove nothing.
        EXPECT_NE(seen[i].starterBlocked & bit(SIGTERM), 0u) << std::hex << seen[i].starterBlocked;
        ASSERT_TRUE(seen[i].started);
        ASSERT_TRUE(seen[i].program.read);
        EXPECT_EQ(seen[i].program.blocked, 0u) << std::hex << seen[i].program.blocked;
        EXPECT_EQ(seen[i].program.ignored, paths[i].expectedIgnored) << std::hex << seen[i].program.ignored;
        EXPECT_TRUE(seen[i].endedBySigterm);
    }
}

}  // namespace
}  // namespace orv
