#include "common/system/OrvExecutables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <Poco/File.h>

#include "common/system/OrvProcess.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"

namespace orv {
namespace {

TEST(OsCommand, NamesOfTheKeys) {
    test::CapturingLogger log;
    struct Case {
        int key;
        const char* name;
    };
    const Case cases[] = {
        {CMD_PIDOF, "pidof"},       {CMD_TAIL, "tail"},         {CMD_PULSEAUDIO, "pulseaudio"},
        {CMD_SW_VERS, "sw_vers"},   {CMD_PS, "ps"},             {CMD_XDG_OPEN, "xdg-open"},
        {CMD_MODPROBE, "modprobe"}, {CMD_NOTIFY_SEND, "notify-send"}, {CMD_BASH, "bash"},
        {CMD_DEFAULTS, "defaults"},
    };
    for (const Case& c : cases) EXPECT_EQ(getOsCommand(c.key), c.name) << c.key;
    EXPECT_TRUE(log.lines().empty());

    for (int key : {28, -1}) {
        log.clear();
        EXPECT_EQ(getOsCommand(key), "");
        EXPECT_TRUE(log.has("CC", "Undefined request for os command, key value = " + std::to_string(key)));
        log.clear();
        EXPECT_EQ(findExecutable(key), "");
        EXPECT_TRUE(log.has("CC", "Undefined request for os command, key value = " + std::to_string(key)));
    }
}

TEST(OsCommand, DirectoryList) {
    std::vector<std::string> directories;
    for (const char* const* d = systemProgramDirectories; **d != '\0'; ++d) directories.push_back(*d);
    EXPECT_EQ(directories, (std::vector<std::string>{"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/local/bin/",
                                                     "/usr/local/sbin/"}));
    EXPECT_TRUE(applicationPath.empty());
}

// The program starter fills in the default application path on first need,
// from whatever thread starts a program, while others (the video library
// loader) read it: every reader sees a whole text.
TEST(ApplicationPath, DefaultFilledInWhileOtherThreadsReadIt) {
    test::CapturingLogger log;
    const std::string installBin = "/opt/ubo-skylattice-client/bin/";
    applicationPath.clear();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (!done.load()) {
                const std::string directory = applicationPath;
                if (!directory.empty() && directory != installBin) torn.fetch_add(1);
            }
        });
    // Each round: two threads start a program at once with the path unset.
    for (int round = 0; round < 100; ++round) {
        applicationPath.clear();
        std::atomic<bool> go{false};
        std::vector<std::thread> starters;
        for (int i = 0; i < 2; ++i)
            starters.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                EXPECT_TRUE(isAllowedProgramLocation(installBin + "vhclient"));
            });
        go = true;
        for (std::thread& t : starters) t.join();
        EXPECT_EQ(applicationPath, installBin);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    applicationPath = "/home/u/client/bin/";
    EXPECT_EQ(applicationPath, "/home/u/client/bin/");
    EXPECT_EQ(applicationPath + "vhclient", "/home/u/client/bin/vhclient");
    applicationPath.clear();
    EXPECT_TRUE(applicationPath.empty());
}

// A root with the six system directories, as the fixture tree of the search.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"/bin", "/sbin", "/usr", "/usr/bin", "/usr/sbin", "/usr/local", "/usr/local/bin",
                              "/usr/local/sbin"}) {
            ASSERT_EQ(::mkdir((root.path() + d).c_str(), 0755), 0);
        }
    }
    std::string tool(const std::string& relative, mode_t mode) {
        const std::string path = root.path() + relative;
        EXPECT_TRUE(test::writeWholeFile(path, "#!/bin/sh\n"));
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    test::TempDir root;
};

TEST_F(SearchFixture, ListOrderAndCache) {
    const std::string first = tool("/bin/pidof", 0755);
    tool("/usr/bin/pidof", 0755);
    ExecutableSearch search(root.path());
    EXPECT_EQ(search.find(CMD_PIDOF, false), first);
    // Cached: found again although the file is gone.
    ASSERT_EQ(::unlink(first.c_str()), 0);
    EXPECT_EQ(search.find(CMD_PIDOF, false), first);
    // A fresh search sees the change.
    ExecutableSearch fresh(root.path());
    EXPECT_EQ(fresh.find(CMD_PIDOF, false), root.path() + "/usr/bin/pidof");
}

TEST_F(SearchFixture, SkipsWhatIsNotAnExecutableRegularFile) {
    tool("/bin/ps", 0644);                                 // no execute bit
    ASSERT_EQ(::mkdir((root.path() + "/sbin/ps").c_str(), 0755), 0);  // a directory
    const std::string target = tool("/usr/bin/real-ps", 0700);
    ASSERT_EQ(::symlink(target.c_str(), (root.path() + "/usr/sbin/ps").c_str()), 0);
    ExecutableSearch search(root.path());
    // Links are followed by the check, but the link's own path is kept.
    EXPECT_EQ(search.find(CMD_PS, false), root.path() + "/usr/sbin/ps");
}

TEST_F(SearchFixture, MissesAreLoggedUnlessQuietAndSearchedAgain) {
    test::CapturingLogger log;
    ExecutableSearch search(root.path());
    EXPECT_EQ(search.find(CMD_CAFFEINATE, false), "");
    EXPECT_TRUE(log.has("DD", "Can't find executable 'caffeinate'"));
    log.clear();
    EXPECT_EQ(search.find(CMD_CAFFEINATE, true), "");
    EXPECT_TRUE(log.lines().empty()) << log.text();

    const std::string late = tool("/usr/local/sbin/caffeinate", 0755);
    EXPECT_EQ(search.find(CMD_CAFFEINATE, true), late);
}

TEST_F(SearchFixture, ConcurrentSearchesAgree) {
    const std::string path = tool("/usr/local/bin/awk", 0755);
    ExecutableSearch search(root.path());
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[i] = search.find(CMD_AWK, false); });
    for (std::thread& t : threads) t.join();
    for (const std::string& r : results) EXPECT_EQ(r, path);
}

TEST(FindExecutable, RealSystemTool) {
    const std::string bash = findExecutable(CMD_BASH);
    ASSERT_FALSE(bash.empty());
    EXPECT_EQ(bash.rfind("/", 0), 0u);
    EXPECT_EQ(bash.substr(bash.size() - 5), "/bash");
    EXPECT_EQ(::access(bash.c_str(), X_OK), 0);
    EXPECT_EQ(findExecutable(CMD_BASH), bash);
}

}  // namespace
}  // namespace orv
