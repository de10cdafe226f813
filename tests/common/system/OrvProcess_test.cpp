#include "common/system/OrvProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/CapturingLogger.h"
#include "support/ProcessTestSupport.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::childProgram;
using test::CapturingLogger;
using test::readToEnd;
using test::reapStatus;

// Arguments as a vector of C strings that stays valid for the test.
class Argv {
public:
    Argv(std::initializer_list<std::string> items) : strings_(items) {
        for (std::string& s : strings_) pointers_.push_back(&s[0]);
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

struct RunResult {
    bool started = false;
    int pid = 0;
    std::string output;
    int status = -1;
};

// Starts with a new output pipe, reads the whole output and reaps.
RunResult runPiped(char* const argv[], bool joinStderr = true, int userId = -1, char* const envp[] = nullptr,
             int* stdinFd = nullptr) {
    RunResult run;
    int fd = -1;
    run.started = startProgram("test", argv, &run.pid, stdinFd, nullptr, &fd, joinStderr, false, false, userId, 0,
                               envp);
    if (!run.started) return run;
    run.output = readToEnd(fd);
    ::close(fd);
    run.status = reapStatus(run.pid);
    return run;
}

bool exitedWith(int status, int code) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

const std::string kInstallBin = "/opt/ubo-skylattice-client/bin/";

class ProgramLocation : public ::testing::Test {
protected:
    void SetUp() override { applicationPath.clear(); }
    void TearDown() override { applicationPath.clear(); }
};

TEST_F(ProgramLocation, SystemDirectoriesAndForeignPlacesAreAllowed) {
    applicationPath = "/home/u/client/bin/";
    for (const char* path : {"/usr/bin/pidof", "/bin/sh", "/tmp/tool", "/home/u/client/bin/vhclient",
                             "relative/tool"})
        EXPECT_TRUE(isAllowedProgramLocation(path)) << path;
}

TEST_F(ProgramLocation, DefaultInstallDirectoryNeedsTheClientToRunFromThere) {
    CapturingLogger log;
    const std::string program = std::string(kInstallBin) + "vhclient";
    EXPECT_TRUE(isAllowedProgramLocation(program));
    EXPECT_TRUE(isAllowedProgramLocation(program));
    EXPECT_EQ(applicationPath, kInstallBin);
    int warnings = 0;
    for (const test::CapturedLine& line : log.lines())
        warnings += line.tag == "WW" &&
                    line.text == "Application path currently not set, default path is /opt/ubo-skylattice-client/bin/";
    EXPECT_EQ(warnings, 1);

    applicationPath = "/home/u/client/bin/";
    EXPECT_FALSE(isAllowedProgramLocation(program));
}

TEST_F(ProgramLocation, DotDotCannotSmuggleAProgramPastTheRule) {
    applicationPath = "/home/u/client/bin/";
    for (const char* path : {"/usr/bin/../../opt/ubo-skylattice-client/bin/vhclient",
                             "/usr/local/sbin/../../../opt/ubo-skylattice-client/bin/./x",
                             "//opt//ubo-skylattice-client/bin/x"})
        EXPECT_FALSE(isAllowedProgramLocation(path)) << path;
}

TEST_F(ProgramLocation, SymbolicLinksAreJudgedByTheirTarget) {
    test::InstallDirProgram installed;
    if (!installed.ok()) GTEST_SKIP() << "cannot create the default install directory here";
    test::TempDir dir;
    const std::string link = dir.file("innocent");
    ASSERT_EQ(::symlink(installed.path().c_str(), link.c_str()), 0);
    applicationPath = "/home/u/client/bin/";
    EXPECT_FALSE(isAllowedProgramLocation(link));
    applicationPath = kInstallBin;
    EXPECT_TRUE(isAllowedProgramLocation(link));
}

TEST_F(ProgramLocation, BannedProgramIsNotStarted) {
    test::InstallDirProgram installed;
    if (!installed.ok()) GTEST_SKIP() << "cannot create the default install directory here";
    CapturingLogger log;
    applicationPath = "/home/u/client/bin/";
    Argv argv{installed.path(), "exit", "0"};
    int pid = 4242;
    int fd = -1;
    EXPECT_FALSE(startProgram("banTest", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0,
                              nullptr));
    EXPECT_EQ(pid, 4242);
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(log.has("CC", "banTest: Location banned, will not start '" + installed.path() + "'"));
}

TEST(StartProgram, MissingProgramIsReportedAndNothingStarts) {
    CapturingLogger log;
    Argv argv{"/nonexistent/orv-program", "x"};
    int pid = 4242;
    int fd = -1;
    EXPECT_FALSE(startProgram("startTest", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0,
                              nullptr));
    EXPECT_EQ(pid, 4242);
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(log.has("EE", "startTest: Can't locate '/nonexistent/orv-program'"));
}

TEST(StartProgram, OutputPipeEndsWithTheProgramAndIsCloseOnExec) {
    Argv argv{childProgram(), "print", "100000"};
    int pid = 0;
    int fd = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, false, false, false, -1, 0, nullptr));
    EXPECT_GT(pid, 0);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(readToEnd(fd), std::string(100000, 'x'));
    ::close(fd);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
}

TEST(StartProgram, StandardErrorIsJoinedOrClosed) {
    struct Case {
        const char* mode;
        bool join;
        const char* expected;
    } cases[] = {
        {"both", true, "out\nerr\n"},
        {"both", false, "out\n"},
        {"stderr-open", true, "open\n"},
        {"stderr-open", false, "closed\n"},
    };
    for (const Case& c : cases) {
        Argv argv{childProgram(), c.mode};
        RunResult run = runPiped(argv.get(), c.join);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.output, c.expected) << c.mode << " join=" << c.join;
    }
}

TEST(StartProgram, GivenDescriptorsBecomeInputAndOutput) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "fed through\n", 12), 12);
    ::close(input[1]);
    test::TempDir dir;
    const std::string file = dir.file("out.txt");
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);

    Argv argv{childProgram(), "cat"};
    int pid = 0;
    int handedBack = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, &input[0], &out, &handedBack, true, false, false, -1, 0,
                             nullptr));
    EXPECT_EQ(handedBack, out);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
    ::close(input[0]);
    ::close(out);
    EXPECT_EQ(test::readWholeFile(file), "fed through\n");
}

TEST(StartProgram, ArgumentsAndEnvironmentReachTheProgram) {
    Argv argv{childProgram(), "argv", "one", "two words", ""};
    RunResult run = runPiped(argv.get());
    EXPECT_EQ(run.output, childProgram() + "\nargv\none\ntwo words\n\n");

    Argv envArgv{childProgram(), "env", "ORV_TEST_VALUE"};
    Argv env{"ORV_TEST_VALUE=given", "OTHER=1"};
    EXPECT_EQ(runPiped(envArgv.get(), true, -1, env.get()).output, "given\n");

    ::setenv("ORV_TEST_VALUE", "inherited", 1);
    EXPECT_EQ(runPiped(envArgv.get()).output, "inherited\n");
    ::unsetenv("ORV_TEST_VALUE");
}

TEST(StartProgram, ExecutesTheCheckedFileAndNeverSearchesPath) {
    test::TempDir dir;
    const std::string link = dir.file("alias");
    ASSERT_EQ(::symlink(childProgram().c_str(), link.c_str()), 0);
    char* real = ::realpath(childProgram().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string realPath = real;
    std::free(real);

    // The program sees the name it was given, but runs the resolved file.
    Argv viaLink{link, "argv"};
    EXPECT_EQ(runPiped(viaLink.get()).output, link + "\nargv\n");
    Argv exe{link, "exe"};
    EXPECT_EQ(runPiped(exe.get()).output, realPath + "\n");

    // A bare name is a file in the working directory, never one on PATH.
    CapturingLogger log;
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", ORV_TEST_PROGRAM_DIR, 1);
    std::vector<char> cwd(4096);
    ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    Argv bare{"orv_test_child", "exit", "0"};
    int pid = 0;
    int fd = -1;
    EXPECT_FALSE(startProgram("t", bare.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0, nullptr));
    EXPECT_TRUE(log.has("EE", "t: Can't locate 'orv_test_child'"));
    // In the working directory it is found and started.
    ASSERT_TRUE(test::copyChildProgram(dir.file("orv_test_child")));
    Argv here{"orv_test_child", "exe"};
    RunResult run = runPiped(here.get());
    EXPECT_EQ(run.output, dir.file("orv_test_child") + "\n");
    ASSERT_EQ(::chdir(cwd.data()), 0);
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(StartProgram, FailedExecIsLoggedAndEndsTheProcessWith255) {
    test::TempDir dir;
    const std::string file = dir.file("not-executable");
    ASSERT_TRUE(test::writeWholeFile(file, "#!/bin/sh\nexit 0\n"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    CapturingLogger log;
    Argv argv{file};
    RunResult run = runPiped(argv.get());
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(exitedWith(run.status, 255));
    EXPECT_TRUE(log.has("EE", "test: Can't start program '" + file + "': '" + std::strerror(EACCES) + "'"));
}

TEST(StartProgram, NoDescriptorAbove2ReachesTheProgram) {
    // Descriptors this process opened without close-on-exec, one far up.
    const int plain = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(plain, 0);
    const int high = ::dup2(plain, 900);
    ASSERT_EQ(high, 900);
    Argv argv{childProgram(), "fds"};
    int input = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(runPiped(argv.get(), true).output, "0 1 2\n");
    EXPECT_EQ(runPiped(argv.get(), false).output, "0 1\n");
    EXPECT_EQ(runPiped(argv.get(), true, -1, nullptr, &input).output, "0 1 2\n");
    ::close(input);
    ::close(plain);
    ::close(high);
}

TEST(StartProgram, DescriptorsAmong0To2AreHandedOverIntact) {
    // The caller's standard input is the program's output descriptor here:
    // the program must get it as its standard output, not lose it.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int savedStdin = ::dup(0);
    ASSERT_EQ(::dup2(out[1], 0), 0);
    ::close(out[1]);
    int zero = 0;
    Argv argv{childProgram(), "print", "5"};
    int pid = 0;
    int handedBack = -1;
    const bool started =
        startProgram("t", argv.get(), &pid, nullptr, &zero, &handedBack, true, false, false, -1, 0, nullptr);
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    ASSERT_TRUE(started);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
    EXPECT_EQ(readToEnd(out[0]), "xxxxx");
    ::close(out[0]);
}

TEST(StartProgram, WorksForACallerWithoutStandardDescriptors) {
    test::TempDir dir;
    const std::string file = dir.file("not-executable");
    ASSERT_TRUE(test::writeWholeFile(file, "data"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int out[2];
        if (::pipe(out) != 0) ::_exit(100);
        const int readEnd = ::fcntl(out[0], F_DUPFD_CLOEXEC, 10);
        int writeEnd = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
        // Every pipe made from here on takes the lowest numbers, 0 to 2.
        ::close(0);
        ::close(1);
        ::close(2);
        ::close(out[0]);
        ::close(out[1]);
        int code = 0;
        {
            CapturingLogger log;
            Argv print{childProgram(), "print", "5"};
            int childPid = 0;
            int handedBack = -1;
            if (!startProgram("t", print.get(), &childPid, nullptr, &writeEnd, &handedBack, true, false, false, -1, 0,
                              nullptr) ||
                !exitedWith(reapStatus(childPid), 0))
                code |= 1;
            Argv broken{file};
            if (!startProgram("t", broken.get(), &childPid, nullptr, &writeEnd, &handedBack, true, false, false, -1,
                              0, nullptr) ||
                !exitedWith(reapStatus(childPid), 255))
                code |= 2;
            if (!log.contains("t: Can't start program '" + file + "'")) code |= 4;
            Argv piped{childProgram(), "print", "3"};
            RunResult run = runPiped(piped.get());
            if (run.output != "xxx" || !exitedWith(run.status, 0)) code |= 8;
        }
        ::close(writeEnd);
        if (readToEnd(readEnd) != "xxxxx") code |= 16;
        ::_exit(code);
    }
    EXPECT_EQ(reapStatus(pid), 0);
}

TEST(StartProgram, ExecOnlyModeReplacesTheCallerAndClosesItsDescriptors) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A single-threaded child standing in for a process that replaces itself.
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::open("/dev/null", O_RDONLY);  // left open on purpose, no close-on-exec
        Argv argv{childProgram(), "fds"};
        int pidOut = -1;
        startProgram("t", argv.get(), &pidOut, nullptr, nullptr, nullptr, true, false, true, -1, 0, nullptr);
        ::_exit(99);
    }
    ::close(out[1]);
    EXPECT_EQ(readToEnd(out[0]), "0 1 2\n");
    ::close(out[0]);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
}

TEST(StartProgram, ExecOnlyModeReturnsFalseWhenTheCheckRefuses) {
    CapturingLogger log;
    Argv argv{"/nonexistent/orv-program"};
    int pid = 4242;
    EXPECT_FALSE(startProgram("t", argv.get(), &pid, nullptr, nullptr, nullptr, true, false, true, -1, 0, nullptr));
    EXPECT_EQ(pid, 4242);
    EXPECT_TRUE(log.has("EE", "t: Can't locate '/nonexistent/orv-program'"));
}

long long monotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Lower bounds only: a loaded machine may take any time longer.
TEST(StartProgram, DelayIsTakenBeforeTheStartAndAgainBeforeTheExec) {
    CapturingLogger log;
    Argv argv{childProgram(), "now"};
    const long long before = monotonicMs();
    int pid = 0;
    int fd = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 150, nullptr));
    const long long returned = monotonicMs();
    const long long programStart = std::atoll(readToEnd(fd).c_str());
    ::close(fd);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
    EXPECT_GE(returned - before, 150);
    EXPECT_GE(programStart - before, 300);
    EXPECT_TRUE(log.has("DD", "t: Delaying start of program '" + childProgram() + "' by 150ms"));
}

TEST(StartProgram, ExecOnlyModeTakesTheDelayTwiceToo) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const long long before = monotonicMs();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        Argv argv{childProgram(), "now"};
        int pidOut = -1;
        startProgram("t", argv.get(), &pidOut, nullptr, nullptr, nullptr, true, false, true, -1, 100, nullptr);
        ::_exit(99);
    }
    ::close(out[1]);
    const long long programStart = std::atoll(readToEnd(out[0]).c_str());
    ::close(out[0]);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
    EXPECT_GE(programStart - before, 200);
}

TEST(StartProgram, ExecThatFailsAfterTheDelayEndsWith255) {
    test::TempDir dir;
    const std::string file = dir.file("not-executable");
    ASSERT_TRUE(test::writeWholeFile(file, "data"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    Argv argv{file};
    int pid = 0;
    int fd = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 20, nullptr));
    ::close(fd);
    EXPECT_TRUE(exitedWith(reapStatus(pid), 255));
}

// ---- user switch (needs root) ----

// A copy of the helper that every user may execute.
class UserSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root";
        struct passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
        nobodyUid_ = static_cast<int>(nobody->pw_uid);
        nobodyGid_ = static_cast<int>(nobody->pw_gid);
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        program_ = dir_.file("orv_test_child");
        ASSERT_TRUE(test::copyChildProgram(program_));
    }

    test::TempDir dir_;
    std::string program_;
    int nobodyUid_ = -1;
    int nobodyGid_ = -1;
};

TEST_F(UserSwitch, ProgramRunsAsTheUserWithItsOwnGroupsOnly) {
    Argv argv{program_, "ids"};
    RunResult run = runPiped(argv.get(), true, nobodyUid_);
    ASSERT_TRUE(run.started);
    const std::string id = std::to_string(nobodyUid_);
    const std::string gid = std::to_string(nobodyGid_);
    EXPECT_EQ(run.output.substr(0, run.output.find(" groups=")),
              "uid=" + id + " euid=" + id + " gid=" + gid + " egid=" + gid);
    // Root's groups are gone: only nobody's own list is left.
    const size_t at = run.output.find(" groups=");
    ASSERT_NE(at, std::string::npos);
    std::string groups = run.output.substr(at + 8);
    while (!groups.empty() && groups.back() == '\n') groups.pop_back();
    EXPECT_FALSE(groups.empty());
    size_t start = 0;
    while (start <= groups.size()) {
        size_t end = groups.find(',', start);
        if (end == std::string::npos) end = groups.size();
        EXPECT_NE(groups.substr(start, end - start), "0") << run.output;
        start = end + 1;
    }
}

TEST_F(UserSwitch, ZeroOrNegativeUserKeepsTheCallersIdentity) {
    for (int user : {0, -1}) {
        Argv argv{program_, "ids"};
        RunResult run = runPiped(argv.get(), true, user);
        EXPECT_EQ(run.output.rfind("uid=0 euid=0 gid=0 egid=0", 0), 0u) << user << ": " << run.output;
    }
}

TEST_F(UserSwitch, UserWithoutPasswordRecordIsRefused) {
    int unknown = 0;
    for (int candidate = 3999000; candidate < 3999100 && unknown == 0; ++candidate)
        if (::getpwuid(static_cast<uid_t>(candidate)) == nullptr) unknown = candidate;
    ASSERT_NE(unknown, 0);
    CapturingLogger log;
    Argv argv{program_, "ids"};
    int pid = 4242;
    int fd = -1;
    EXPECT_FALSE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, unknown, 0,
                              nullptr));
    EXPECT_EQ(pid, 4242);
    EXPECT_TRUE(log.has("EE", "t: Can't find user id " + std::to_string(unknown) + ", will not start '" + program_ + "'"));
}

TEST_F(UserSwitch, FailedSwitchEndsTheProgramBeforeItRuns) {
    struct passwd* daemonUser = ::getpwnam("daemon");
    if (daemonUser == nullptr) GTEST_SKIP() << "no user daemon";
    const int daemonUid = static_cast<int>(daemonUser->pw_uid);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // As nobody, switching to another user must fail, and the program
        // must not run under the identity it was left with.
        if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(nobodyGid_)) != 0 ||
            ::setuid(static_cast<uid_t>(nobodyUid_)) != 0)
            ::_exit(10);
        int code = 0;
        {
            CapturingLogger log;
            Argv argv{program_, "ids"};
            RunResult run = runPiped(argv.get(), true, daemonUid);
            if (!run.started) code |= 1;
            if (!exitedWith(run.status, 255)) code |= 2;
            if (!run.output.empty()) code |= 4;
            if (!log.contains("test: Can't switch to user id " + std::to_string(daemonUid) + " for '" + program_ +
                             "': '"))
                code |= 8;
        }
        ::_exit(code);
    }
    EXPECT_TRUE(exitedWith(reapStatus(pid), 0));
}

// ---- command lines and capture ----

TEST(ArgumentText, CountsAndSplitsTokensAtRunsOfSpaces) {
    struct Case {
        const char* text;
        int count;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", 2, {}},
        {"   ", 2, {}},
        {"one", 2, {"one"}},
        {"a  b", 3, {"a", "b"}},
        {"  -x   y z  ", 4, {"-x", "y", "z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countArguments(c.text), c.count) << "'" << c.text << "'";
        char* tokenCopy = nullptr;
        char** argv = buildArgumentVector("/bin/prog", c.text, &tokenCopy);
        ASSERT_NE(argv, nullptr);
        ASSERT_NE(tokenCopy, nullptr);
        EXPECT_STREQ(argv[0], "/bin/prog");
        size_t i = 0;
        for (; argv[i + 1] != nullptr; ++i) {
            ASSERT_LT(i, c.tokens.size());
            EXPECT_EQ(argv[i + 1], c.tokens[i]);
        }
        EXPECT_EQ(i, c.tokens.size()) << "'" << c.text << "'";
        std::free(argv[0]);
        std::free(argv);
        std::free(tokenCopy);
    }
}

TEST(CommandLine, ProgramMustBeExecutable) {
    test::TempDir dir;
    const std::string file = dir.file("plain");
    ASSERT_TRUE(test::writeWholeFile(file, "data"));
    CapturingLogger log;
    int pid = 4242;
    int fd = -1;
    EXPECT_FALSE(startCommandLine("t", file, "a b", &pid, &fd, false));
    EXPECT_EQ(pid, 4242);
    EXPECT_TRUE(log.contains("Can't find program '" + file + "', '"));
}

TEST(Capture, StopsAtAFullBufferAndKillsTheProgram) {
    CapturingLogger log;
    std::vector<char> buffer(65000);
    int length = 0;
    bool started = false;
    EXPECT_TRUE(runAndCapture("cap", childProgram(), "print 70000", buffer.data(), 65000, &length, &started, false));
    EXPECT_TRUE(started);
    EXPECT_EQ(length, 65000);
    EXPECT_EQ(std::string(buffer.data(), 65000), std::string(65000, 'x'));
    EXPECT_TRUE(log.has("TT", "cap: Successfully launched " + childProgram() + " print 70000"));
    EXPECT_TRUE(log.has("TT", "cap: Received total of 65000 bytes"));
}

TEST(Capture, ReportsEmptyOutputAndFailedStarts) {
    CapturingLogger log;
    char buffer[16];
    int length = 7;
    bool started = false;
    EXPECT_FALSE(runAndCapture("cap", childProgram(), "exit 0", buffer, 16, &length, &started, false));
    EXPECT_TRUE(started);
    EXPECT_EQ(length, 0);

    EXPECT_FALSE(runAndCapture("cap", "/nonexistent/prog", "a", buffer, 16, &length, &started, false));
    EXPECT_FALSE(started);
    EXPECT_EQ(length, -1);
    EXPECT_TRUE(log.has("DD", "cap: Can't execute /nonexistent/prog with 'a'"));
}

TEST(Capture, FailedForkLeavesNoDescriptorBehind) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
    // A child that dropped to nobody with a process limit of 0 cannot fork
    // (root ignores the limit).
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        struct rlimit none = {0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(101);
        int code = 0;
        {
            CapturingLogger log;
            const std::vector<int> before = test::openDescriptors();
            Argv argv{"/bin/true"};
            int childPid = 4242;
            int fd = 4242;
            if (startProgram("t", argv.get(), &childPid, nullptr, nullptr, &fd, true, false, false, -1, 0, nullptr))
                code |= 1;
            if (childPid != -1) code |= 2;
            if (!log.contains("t: fork failed '")) code |= 4;
            char buffer[16];
            int length = 7;
            bool started = true;
            if (runAndCapture("cap", "/bin/true", "", buffer, 16, &length, &started, false) || started ||
                length != -1)
                code |= 8;
            if (!log.has("DD", "cap: Can't execute /bin/true with ''")) code |= 16;
            if (test::openDescriptors() != before) code |= 32;
        }
        ::_exit(code);
    }
    const int status = reapStatus(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Capture, WorksWithDescriptorsAbove1023) {
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 1200) GTEST_SKIP() << "open-file limit too low";
    struct rlimit raised = saved;
    if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur < 1200) raised.rlim_cur = 1200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    // Every descriptor below 1030 in use, so the capture pipe lies above.
    std::vector<int> fillers;
    int fd;
    while ((fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fd < 1030) fillers.push_back(fd);
    if (fd >= 0) fillers.push_back(fd);

    char buffer[256];
    int length = 0;
    bool started = false;
    const bool captured = runAndCapture("cap", childProgram(), "print 100", buffer, 256, &length, &started, false);
    for (int f : fillers) ::close(f);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(captured);
    EXPECT_EQ(length, 100);
}

TEST(Capture, ClosesAPipeThatGotDescriptor0) {
    // In a child: with standard input closed the capture pipe's read end
    // becomes descriptor 0, and it must be closed like any other.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(0);
        int code = 0;
        {
            const std::vector<int> before = test::openDescriptors();
            char buffer[64];
            int length = 0;
            bool started = false;
            if (!runAndCapture("cap", childProgram(), "print 10", buffer, 64, &length, &started, false) ||
                length != 10)
                code |= 1;
            if (test::openDescriptors() != before) code |= 2;
        }
        ::_exit(code);
    }
    EXPECT_EQ(reapStatus(pid), 0);
}

TEST(Capture, CheckOutputLooksForANonZeroByte) {
    struct Case {
        const char* args;
        bool checkIn;
        bool result;
        bool checkOut;
    } cases[] = {
        {"print 10", true, true, true},  {"zeros 10", true, false, false}, {"print 10", false, false, false},
        {"exit 0", true, false, false},
    };
    for (const Case& c : cases) {
        bool check = c.checkIn;
        bool started = false;
        EXPECT_EQ(runAndCheckOutput("chk", childProgram(), c.args, &check, &started), c.result) << c.args;
        EXPECT_EQ(check, c.checkOut) << c.args;
        EXPECT_TRUE(started);
    }
}

TEST(Capture, GetOutputReturnsTheTextUpToAZeroByte) {
    std::string output = "old";
    bool started = false;
    EXPECT_TRUE(runAndGetOutput("get", childProgram(), "argv  a   b", output, &started, false));
    EXPECT_EQ(output, childProgram() + "\nargv\na\nb\n");
    EXPECT_TRUE(runAndGetOutput("get", childProgram(), "both", output, &started, true));
    EXPECT_EQ(output, "out\nerr\n");
    EXPECT_FALSE(runAndGetOutput("get", "/nonexistent/prog", "", output, &started, false));
    EXPECT_EQ(output, "");
    EXPECT_FALSE(started);
}

// ---- signals and liveness ----

TEST(ProcessSignals, KillEndsAProcessAndLivenessFollowsProc) {
    Argv argv{childProgram(), "sleep", "60000"};
    int pid = 0;
    int fd = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0, nullptr));
    ::close(fd);
    EXPECT_TRUE(isProcessAlive(pid));
    EXPECT_TRUE(killProcess(pid));
    const int status = reapStatus(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(isProcessAlive(pid));
    EXPECT_FALSE(killProcess(pid));
}

TEST(ProcessSignals, TerminateSendsSigterm) {
    Argv argv{childProgram(), "sleep", "60000"};
    int pid = 0;
    int fd = -1;
    ASSERT_TRUE(startProgram("t", argv.get(), &pid, nullptr, nullptr, &fd, true, false, false, -1, 0, nullptr));
    ::close(fd);
    EXPECT_TRUE(terminateProcess(pid));
    const int status = reapStatus(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(ProcessSignals, NoSignalForProcessGroupsOrEveryone) {
    // 0 and -1 would reach this process group, or every process.
    for (int pid : {0, -1, -2}) {
        EXPECT_FALSE(killProcess(pid)) << pid;
        EXPECT_FALSE(terminateProcess(pid)) << pid;
    }
}

}  // namespace
}  // namespace orv
