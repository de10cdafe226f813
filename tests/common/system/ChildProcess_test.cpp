#include "common/system/ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/system/OrvProcess.h"
#include "support/CapturingLogger.h"
#include "support/ProcessTestSupport.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::childProgram;
using test::readToEnd;

TEST(ChildProcessEmpty, EveryOperationIsHarmless) {
    ChildProcess child;
    EXPECT_FALSE(child.isStarted());
    child.wait();
    child.terminate();
    child.sendSignal(SIGKILL);
    EXPECT_FALSE(child.waitFor(10));
    EXPECT_FALSE(child.isRunning());
    EXPECT_FALSE(child.awaitOutput());
    EXPECT_EQ(child.pid, 0);
    EXPECT_FALSE(child.exited);
}

TEST(ChildProcessRun, WaitRecordsANormalExitOnly) {
    struct Case {
        std::vector<std::string> args;
        bool exited;
        int code;
    } cases[] = {
        {{"exit", "3"}, true, 3},
        {{"exit", "0"}, true, 0},
        {{"signal", std::to_string(SIGKILL)}, false, 0},
        {{"signal", std::to_string(SIGTERM)}, false, 0},
    };
    for (const Case& c : cases) {
        ChildProcess child;
        EXPECT_TRUE(child.run("t", childProgram(), c.args, true, false, -1, 0, nullptr, nullptr));
        EXPECT_EQ(child.pid, 0);
        EXPECT_EQ(child.exited, c.exited) << c.args[0] << " " << c.args[1];
        if (c.exited) {
            EXPECT_EQ(child.exitCode, c.code);
        }
    }
}

TEST(ChildProcessRun, RefusedStartLeavesTheHandleEmpty) {
    test::CapturingLogger log;
    ChildProcess child;
    EXPECT_FALSE(child.run("t", "/nonexistent/orv-program", {}, true, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(child.pid, 0);
    EXPECT_FALSE(child.exited);
    EXPECT_TRUE(log.has("EE", "t: Can't locate '/nonexistent/orv-program'"));

    test::InstallDirProgram installed;
    if (!installed.ok()) return;
    applicationPath = "/home/u/client/bin/";
    EXPECT_FALSE(child.run("t", installed.path(), {"exit", "0"}, true, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(child.pid, 0);
    EXPECT_TRUE(log.has("CC", "t: Location banned, will not start '" + installed.path() + "'"));
    applicationPath.clear();
}

TEST(ChildProcessRun, ChattyProgramWithoutOutputDescriptorNeverBlocksOrLeaks) {
    const std::vector<int> before = test::openDescriptors();
    ChildProcess child;
    // Far more than a pipe holds: the program would block on a pipe nobody reads.
    EXPECT_TRUE(child.run("t", childProgram(), {"print", "4000000"}, true, false, -1, 0, nullptr, nullptr));
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(test::openDescriptors(), before);
}

TEST(ChildProcessRun, OutputDescriptorGetsOutputAndErrors) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess child;
    EXPECT_TRUE(child.run("t", childProgram(), {"both"}, true, false, -1, 0, &out[1], nullptr));
    ::close(out[1]);
    EXPECT_EQ(readToEnd(out[0]), "out\nerr\n");
    ::close(out[0]);
    EXPECT_TRUE(child.exited);
}

TEST(ChildProcessRun, EnvironmentIsPassed) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    std::string entry = "ORV_CHILD_VALUE=abc";
    char* envp[] = {&entry[0], nullptr};
    ChildProcess child;
    EXPECT_TRUE(child.run("t", childProgram(), {"env", "ORV_CHILD_VALUE"}, true, false, -1, 0, &out[1], envp));
    ::close(out[1]);
    EXPECT_EQ(readToEnd(out[0]), "abc\n");
    ::close(out[0]);
}

TEST(ChildProcessWait, WaitForTimesOutAndTheDestructorKills) {
    int pid = 0;
    {
        ChildProcess child;
        ASSERT_TRUE(child.run("t", childProgram(), {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
        pid = child.pid;
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(child.waitFor(100));
        EXPECT_EQ(child.pid, pid);
        EXPECT_TRUE(child.isRunning());
        EXPECT_FALSE(child.waitFor(0));
    }
    // Killed and reaped: its /proc entry is gone.
    EXPECT_FALSE(isProcessAlive(pid));
}

TEST(ChildProcessWait, WaitForAnEndedProgramIsImmediate) {
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"exit", "5"}, false, false, -1, 0, nullptr, nullptr));
    ASSERT_TRUE(test::awaitEndWithoutReaping(child.pid));
    EXPECT_TRUE(child.waitFor(60000));
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 5);
    EXPECT_EQ(child.pid, 0);
    EXPECT_FALSE(child.waitFor(10));
}

TEST(ChildProcessWait, WaitForSeesTheEndOfAProgramThatRunsOnALittle) {
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"sleep", "50"}, false, false, -1, 0, nullptr, nullptr));
    EXPECT_TRUE(child.waitFor(60000));
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 0);
}

std::atomic<int> interruptions{0};
void countInterruption(int) { interruptions.fetch_add(1); }

TEST(ChildProcessWait, AnInterruptingSignalEndsWaitForWithFalse) {
    // Only the wait on a process descriptor polls; the fall-back sleeps on.
    const int probe = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (probe < 0) GTEST_SKIP() << "no process descriptors";
    ::close(probe);
    struct sigaction action {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the poll really returns EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

    ChildProcess child;
    // Runs far longer than the signals take to arrive; a wait that ignored
    // the interruption would see its end and return true.
    ASSERT_TRUE(child.run("t", childProgram(), {"sleep", "20000"}, false, false, -1, 0, nullptr, nullptr));
    std::atomic<bool> done{false};
    bool result = true;
    std::thread waiter([&] {
        result = child.waitFor(60000);
        done = true;
    });
    const pthread_t handle = waiter.native_handle();
    while (!done) {
        ::pthread_kill(handle, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiter.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(interruptions.load(), 1);
    EXPECT_FALSE(result);
    EXPECT_GT(child.pid, 0);
    EXPECT_TRUE(child.isRunning());
}

TEST(ChildProcessWait, IsRunningReapsAndKeepsTheExit) {
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"exit", "7"}, false, false, -1, 0, nullptr, nullptr));
    ASSERT_TRUE(test::awaitEndWithoutReaping(child.pid));
    EXPECT_FALSE(child.isRunning());
    EXPECT_EQ(child.pid, 0);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 7);
}

TEST(ChildProcessWait, TerminateOfAnEndedProgramRecordsItsExit) {
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"exit", "4"}, false, false, -1, 0, nullptr, nullptr));
    ASSERT_TRUE(test::awaitEndWithoutReaping(child.pid));
    child.terminate();
    EXPECT_EQ(child.pid, 0);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 4);
}

TEST(ChildProcessSignals, SignalsReachTheProgram) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"ignore-term"}, false, false, -1, 0, &out[1], nullptr));
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    ASSERT_NE(stream, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "ready\n");
    child.sendSignal(SIGTERM);
    EXPECT_TRUE(child.isRunning());
    child.sendSignal(SIGKILL);
    child.wait();
    EXPECT_EQ(child.pid, 0);
    EXPECT_FALSE(child.exited);
    std::fclose(stream);
}

TEST(ChildProcessRun, ProgramDiesWithTheThreadThatStartedItUnlessKept) {
    for (bool keep : {false, true}) {
        ChildProcess child;
        child.keepAfterParentExit = keep;
        std::thread starter([&child] {
            child.run("t", childProgram(), {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr);
        });
        starter.join();
        ASSERT_GT(child.pid, 0);
        if (!keep) {
            EXPECT_TRUE(child.waitFor(60000));
            EXPECT_FALSE(child.exited);
        } else {
            EXPECT_FALSE(child.waitFor(200));
            EXPECT_TRUE(child.isRunning());
        }
    }
}

TEST(ChildProcessRun, ExecOnlyReturnsFalseWhenRefused) {
    test::CapturingLogger log;
    ChildProcess child;
    EXPECT_FALSE(child.run("t", "/nonexistent/orv-program", {}, true, true, -1, 0, nullptr, nullptr));
    EXPECT_EQ(child.pid, 0);
}

TEST(ProcessCommand, IsTheProgramPathWithoutArguments) {
    ChildProcess child;
    ASSERT_TRUE(child.run("t", childProgram(), {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    const int pid = child.pid;
    EXPECT_EQ(getProcessCommand(pid), childProgram());
    child.terminate();
    EXPECT_EQ(getProcessCommand(pid), "");
    EXPECT_EQ(getProcessCommand(2147483600), "");
}

TEST(ChildProcessRun, HandleCanBeStartedAgainOnceEmpty) {
    ChildProcess child;
    EXPECT_TRUE(child.run("t", childProgram(), {"exit", "1"}, true, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.run("t", childProgram(), {"exit", "2"}, true, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(child.exitCode, 2);
}

}  // namespace
}  // namespace orv
