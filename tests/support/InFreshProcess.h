#pragma once

// Runs a test body in a forked child and expects it to pass, for state that
// lasts for the process (loaded libraries, settings read once). The child's
// failures are printed by the test framework in the child; the parent sees
// its exit code. Call it only while the test process runs a single thread.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace orv::test {

inline void inFreshProcess(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child's failures are printed above";
}

}  // namespace orv::test
