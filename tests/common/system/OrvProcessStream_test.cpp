#include "common/system/OrvProcessStream.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/system/OrvExecutables.h"
#include "common/system/OrvProcess.h"
#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "support/ProcessTestSupport.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using test::childProgram;
using test::CapturingLogger;
using test::readToEnd;

std::string readLine(FILE* stream) {
    char line[512];
    if (std::fgets(line, sizeof line, stream) == nullptr) return "<eof>";
    return line;
}

// One line from fd, read byte by byte so nothing behind it is taken.
std::string readLineFrom(int fd) {
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line += c;
    }
    return line;
}

TEST(ProgramStream, ReadsTheOutputUntilItsEnd) {
    ChildProcess child;
    int fd = -1;
    FILE* stream = startProgramStream(child, "t", childProgram(), {"lines", "2"}, &fd, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(child.output, stream);
    EXPECT_EQ(fd, ::fileno(stream));
    EXPECT_GT(child.pid, 0);
    EXPECT_EQ(readLine(stream), "line 1\n");
    EXPECT_EQ(readLine(stream), "line 2\n");
    EXPECT_EQ(readLine(stream), "<eof>");
    child.terminate();
    EXPECT_EQ(child.output, nullptr);
    EXPECT_EQ(child.pid, 0);
}

TEST(ProgramStream, AwaitOutputTellsWhetherAnyByteCame) {
    struct Case {
        std::vector<std::string> args;
        bool output;
    } cases[] = {{{"print", "2"}, true}, {{"print", "9"}, true}, {{"exit", "0"}, false}};
    for (const Case& c : cases) {
        ChildProcess child;
        ASSERT_NE(startProgramStream(child, "t", childProgram(), c.args, nullptr, false), nullptr);
        EXPECT_EQ(child.awaitOutput(), c.output) << c.args[0] << " " << c.args[1];
    }
}

TEST(ProgramStream, StandardErrorIsJoinedOnRequest) {
    for (bool join : {true, false}) {
        ChildProcess child;
        FILE* stream = startProgramStream(child, "t", childProgram(), {"both"}, nullptr, join);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(readToEnd(stream), join ? "out\nerr\n" : "out\n");
    }
}

TEST(ProgramStream, WriteStreamOnAGivenDescriptor) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess child;
    FILE* stream = startProgramStream(child, "t", childProgram(), {"print", "3"}, nullptr, &out[1], nullptr, false,
                                      1, 0);
    ASSERT_NE(stream, nullptr);
    child.wait();
    // The stream owns the write end now: closing it ends the reader's input.
    child.terminate();
    EXPECT_EQ(readToEnd(out[0]), "xxx");
    ::close(out[0]);
}

TEST(ProgramStream, RefusedProgramGivesNoStream) {
    CapturingLogger log;
    ChildProcess child;
    EXPECT_EQ(startProgramStream(child, "t", "/nonexistent/prog", {}, nullptr, false), nullptr);
    EXPECT_EQ(child.output, nullptr);
    EXPECT_EQ(child.pid, 0);

    test::InstallDirProgram installed;
    if (!installed.ok()) return;
    applicationPath = "/home/u/client/bin/";
    EXPECT_EQ(startProgramStream(child, "t", installed.path(), {"lines", "1"}, nullptr, false), nullptr);
    EXPECT_EQ(child.output, nullptr);
    EXPECT_TRUE(log.has("CC", "t: Location banned, will not start '" + installed.path() + "'"));
    applicationPath.clear();
}

TEST(ConnectPrograms, TwoProgramsShareAPipeThatOnlyTheyHold) {
    const std::vector<int> before = test::openDescriptors();
    ChildProcess left;
    ChildProcess right;
    FILE* stream =
        connectPrograms("pipe", nullptr, left, childProgram(), {"lines", "3"}, right, childProgram(), {"count-lines"});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(right.output, stream);
    EXPECT_EQ(left.output, nullptr);
    // Only the returned stream is new here: no end of the connecting pipe.
    std::vector<int> now = test::openDescriptors();
    now.erase(std::remove(now.begin(), now.end(), ::fileno(stream)), now.end());
    EXPECT_EQ(now, before);
    EXPECT_EQ(readToEnd(stream), "3\n");
    left.wait();
    EXPECT_TRUE(left.exited);
}

TEST(ConnectPrograms, LeftReadsTheGivenInput) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::write(input[1], "a\nb\n", 4), 4);
    ::close(input[1]);
    ChildProcess left;
    ChildProcess right;
    FILE* stream =
        connectPrograms("pipe", &input[0], left, childProgram(), {"cat"}, right, childProgram(), {"count-lines"});
    ::close(input[0]);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readToEnd(stream), "2\n");
}

TEST(ConnectPrograms, RightThatCannotStartMeansNoStreamAndNoLeft) {
    CapturingLogger log;
    const std::vector<int> before = test::openDescriptors();
    ChildProcess left;
    ChildProcess right;
    EXPECT_EQ(connectPrograms("pipe", nullptr, left, childProgram(), {"lines", "3"}, right, "/nonexistent/right",
                              {}),
              nullptr);
    EXPECT_EQ(left.pid, 0);
    EXPECT_EQ(right.pid, 0);
    EXPECT_TRUE(log.has("EE", "pipe (right): Can't locate '/nonexistent/right'"));
    EXPECT_TRUE(log.has("EE", "pipe: Starting /nonexistent/right failed"));
    EXPECT_EQ(test::openDescriptors(), before);
}

TEST(ConnectPrograms, LeftThatCannotStartLeavesRightWithAnEmptyInput) {
    CapturingLogger log;
    ChildProcess left;
    ChildProcess right;
    FILE* stream =
        connectPrograms("pipe", nullptr, left, "/nonexistent/left", {}, right, childProgram(), {"count-lines"});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readToEnd(stream), "0\n");
    EXPECT_TRUE(log.has("EE", "pipe (left): Can't locate '/nonexistent/left'"));
    EXPECT_TRUE(log.has("EE", "pipe: Starting /nonexistent/left failed"));
}

TEST(ConnectPrograms, ThreeProgramsInARow) {
    const std::vector<int> before = test::openDescriptors();
    ChildProcess first;
    ChildProcess middle;
    ChildProcess right;
    FILE* stream = connectPrograms("pipe3", nullptr, first, childProgram(), {"lines", "5"}, middle, childProgram(),
                                   {"cat"}, right, childProgram(), {"count-lines"});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(first.output, nullptr);
    EXPECT_EQ(middle.output, nullptr);
    std::vector<int> now = test::openDescriptors();
    now.erase(std::remove(now.begin(), now.end(), ::fileno(stream)), now.end());
    EXPECT_EQ(now, before);
    EXPECT_EQ(readToEnd(stream), "5\n");
}

TEST(ConnectPrograms, FirstIsNotStartedWhenTheMiddleCannotBe) {
    CapturingLogger log;
    ChildProcess first;
    ChildProcess middle;
    ChildProcess right;
    FILE* stream = connectPrograms("pipe3", nullptr, first, childProgram(), {"lines", "5"}, middle,
                                   "/nonexistent/middle", {}, right, childProgram(), {"count-lines"});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(first.pid, 0);
    EXPECT_EQ(readToEnd(stream), "0\n");
    EXPECT_TRUE(log.has("EE", "pipe3: Starting /nonexistent/middle failed"));
}

// ---- detached programs ----

TEST(Daemonize, ProgramRunsInItsOwnSessionAndIsNotOurChild) {
    test::TempDir dir;
    const std::string file = dir.file("detached.txt");
    // The program keeps our descriptors 0 to 2: let them be the null device
    // rather than the test runner's pipes, which it would hold open.
    const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    const bool started = daemonize("daemon", childProgram(), {"detached", file, "60000"});
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ::close(null);
    ::close(leaked);
    ASSERT_TRUE(started);
    // The program writes its facts once it runs; wait for them.
    std::string facts;
    for (int i = 0; i < 6000 && facts.empty(); ++i) {
        facts = test::readWholeFile(file);
        if (facts.empty()) ::usleep(10000);
    }
    ASSERT_FALSE(facts.empty());
    std::istringstream in(facts);
    int pid = 0, ppid = 0, sid = 0;
    std::string ignored, fds;
    in >> pid >> ppid >> sid >> ignored >> fds;
    ASSERT_GT(pid, 0);
    EXPECT_NE(ppid, ::getpid());
    EXPECT_NE(sid, ::getsid(0));
    EXPECT_NE(sid, pid);  // not a session leader: it can get no terminal
    const unsigned long long mask = std::strtoull(ignored.c_str(), nullptr, 16);
    EXPECT_NE(mask & (1ULL << (SIGHUP - 1)), 0u) << ignored;
    EXPECT_NE(mask & (1ULL << (SIGCHLD - 1)), 0u) << ignored;
    EXPECT_EQ(fds, "0,1,2");
    ::kill(pid, SIGKILL);
}

TEST(Daemonize, RefusedOrFailedProgramIsReportedAsFalse) {
    CapturingLogger log;
    EXPECT_FALSE(daemonize("daemon", "/nonexistent/prog", {}));
    EXPECT_TRUE(log.has("EE", "daemon: Can't locate '/nonexistent/prog'"));

    test::TempDir dir;
    const std::string file = dir.file("not-executable");
    ASSERT_TRUE(test::writeWholeFile(file, "data"));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_FALSE(daemonize("daemon", file, {}));
    EXPECT_TRUE(log.contains("daemon: Can't start program '" + file + "': '"));
}

// ---- process lookup ----

// A copy of the helper under a name no other test uses.
class ProgramLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        name_ = "orvlk" + std::to_string(::getpid());
        program_ = dir_.file(name_);
        ASSERT_TRUE(test::copyChildProgram(program_));
        if (::access("/usr/bin/pidof", X_OK) != 0 && ::access("/bin/pidof", X_OK) != 0)
            GTEST_SKIP() << "no pidof";
    }

    test::TempDir dir_;
    std::string name_;
    std::string program_;
};

TEST_F(ProgramLookup, FindsARunningInstanceByPathOrName) {
    EXPECT_EQ(getProgramPid(program_), 0);
    EXPECT_FALSE(isProgramRunning(program_));
    ChildProcess child;
    ASSERT_TRUE(child.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(getProgramPid(program_), child.pid);
    EXPECT_EQ(getProgramPid(name_), child.pid);
    EXPECT_TRUE(isProgramRunning(program_));
}

TEST_F(ProgramLookup, AnotherFileOfTheSameNameIsNotOurs) {
    test::TempDir other;
    const std::string impostor = other.file(name_);
    ASSERT_TRUE(test::copyChildProgram(impostor));
    ChildProcess fake;
    ASSERT_TRUE(fake.run("t", impostor, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(getProgramPid(program_), 0);
    ChildProcess real;
    ASSERT_TRUE(real.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    EXPECT_EQ(getProgramPid(program_), real.pid);
    EXPECT_EQ(getProgramPid(impostor), fake.pid);
}

TEST_F(ProgramLookup, AnotherUsersInstanceIsNotOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ChildProcess foreign;
    ASSERT_TRUE(foreign.run("t", program_, {"sleep", "60000"}, false, false, static_cast<int>(nobody->pw_uid), 0,
                            nullptr, nullptr));
    EXPECT_EQ(getProgramPid(program_), 0);
    EXPECT_FALSE(stopProgram(program_));
    EXPECT_TRUE(foreign.isRunning());
}

TEST_F(ProgramLookup, AnOrdinaryUserFindsAHelperThatRootRuns) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ChildProcess helper;
    ASSERT_TRUE(helper.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    // The probe runs as nobody, who may not read the helper's executable link.
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess probe;
    ASSERT_TRUE(probe.run("t", program_, {"pid-of", program_}, true, false, static_cast<int>(nobody->pw_uid), 0,
                          &out[1], nullptr));
    ::close(out[1]);
    EXPECT_EQ(readLineFrom(out[0]), std::to_string(helper.pid) + "\n");
    ::close(out[0]);
}

TEST_F(ProgramLookup, ProgramNeverFindsItself) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess probe;
    ASSERT_TRUE(probe.run("t", program_, {"pid-of", program_}, true, false, -1, 0, &out[1], nullptr));
    EXPECT_EQ(readLineFrom(out[0]), "0\n");

    ChildProcess other;
    ASSERT_TRUE(other.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    ASSERT_TRUE(probe.run("t", program_, {"pid-of", program_}, true, false, -1, 0, &out[1], nullptr));
    EXPECT_EQ(readLineFrom(out[0]), std::to_string(other.pid) + "\n");
    ::close(out[0]);
    ::close(out[1]);
}

TEST_F(ProgramLookup, StopProgramSendsSigterm) {
    EXPECT_FALSE(stopProgram(program_));
    ChildProcess child;
    ASSERT_TRUE(child.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));
    EXPECT_TRUE(stopProgram(program_));
    EXPECT_TRUE(child.waitFor(60000));
    EXPECT_FALSE(child.exited);
}

// "pidof" answers with many candidates: the list is read whole, so the
// real instance is found where a cut list would end in part of its number.
TEST_F(ProgramLookup, ReadsTheWholeListOfCandidates) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand in for pidof";
    const std::string pidof = findExecutable(CMD_PIDOF, true);
    ASSERT_FALSE(pidof.empty());
    const std::string standIn = dir_.file("pidof-stand-in");
    ASSERT_TRUE(test::writeWholeFile(standIn, "#!/bin/sh\nprintf '%s\\n' \"$ORV_TEST_PIDOF_OUTPUT\"\n"));
    ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
    ChildProcess child;
    ASSERT_TRUE(child.run("t", program_, {"sleep", "60000"}, false, false, -1, 0, nullptr, nullptr));

    // Candidates before ours that name no process (above any pid_max).
    struct Case {
        const char* name;
        int before;       // candidates of 9 bytes each
        size_t startsAt;  // padded with blanks to put our number there
    };
    const Case cases[] = {{"number across byte 511", 56, 510}, {"number far past byte 511", 2000, 0}};
    const std::string answer = test::runInChild([&]() -> std::string {
        // In a mount namespace of this process alone, the stand-in hides "pidof".
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(standIn.c_str(), pidof.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "skip";
        std::string problems;
        for (const Case& c : cases) {
            std::string list;
            for (int i = 0; i < c.before; ++i) list += "99999999 ";
            if (list.size() < c.startsAt) list.append(c.startsAt - list.size(), ' ');
            list += std::to_string(child.pid);
            ::setenv("ORV_TEST_PIDOF_OUTPUT", list.c_str(), 1);
            const int found = getProgramPid(program_);
            if (found != child.pid) problems += std::string(c.name) + ": " + std::to_string(found) + "; ";
        }
        return problems;
    });
    if (answer == "skip") GTEST_SKIP() << "cannot stand in for pidof here";
    EXPECT_EQ(answer, "");
}

// Hides every system program directory of this process behind an empty file
// system, in a mount namespace of its own: a system without "pidof".
bool hideSystemPrograms() {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const char* const* d = systemProgramDirectories; **d != '\0'; ++d) {
        struct stat st {};
        if (::stat(*d, &st) != 0) continue;  // nothing there to hide
        if (::mount("none", *d, "tmpfs", MS_RDONLY, "size=4k") != 0) return false;
    }
    return ::access("/usr/bin/pidof", F_OK) != 0 && ::access("/bin/pidof", F_OK) != 0;
}

// Runs in a fresh process (the death test re-executes the program), so the
// search for "pidof" is not answered from a cache filled before.
int lookUpWithoutPidof() {
    if (!hideSystemPrograms()) return 10;
    CapturingLogger log;
    int code = 0;
    if (getProgramPid("/usr/bin/anything") != 0) code |= 1;
    if (isProgramRunning("anything")) code |= 2;
    if (!log.has("DD", "Can't find executable 'pidof'")) code |= 4;
    if (!log.has("EE", "Empty file path in checkFileAttributes")) code |= 8;
    if (!log.has("EE", "getPID: Can't locate ''")) code |= 16;
    return code;
}

TEST(ProgramLookupWithoutPidof, FindsNothingAndSaysWhy) {
    // Only where this process may make a mount namespace of its own.
    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) ::_exit(hideSystemPrograms() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "cannot hide the system programs here";

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(lookUpWithoutPidof()), ::testing::ExitedWithCode(0), "");
}

TEST(ProcessList, EveryLineIsLoggedAtDebugLevel) {
    if (::access("/usr/bin/ps", X_OK) != 0 && ::access("/bin/ps", X_OK) != 0) GTEST_SKIP() << "no ps";
    CapturingLogger log;
    logProcessList("anything");
    const std::vector<test::CapturedLine> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("UID", 0), 0u) << lines[0].text;
    bool ownLine = false;
    const std::string own = " " + std::to_string(::getpid()) + " ";
    for (const test::CapturedLine& line : lines) {
        EXPECT_EQ(line.tag, "DD");
        EXPECT_EQ(line.text.back(), '\n');
        ownLine = ownLine || line.text.find(own) != std::string::npos;
    }
    EXPECT_TRUE(ownLine);
}

}  // namespace
}  // namespace orv
