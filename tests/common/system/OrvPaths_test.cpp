#include "common/system/OrvPaths.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "support/CapturingLogger.h"
#include "support/ChildScenario.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

constexpr uid_t kNobody = 65534;

struct StatInfo {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
};

StatInfo statOf(const std::string& path) {
    struct stat st {};
    StatInfo info;
    if (::stat(path.c_str(), &st) == 0) {
        info.exists = true;
        info.mode = st.st_mode & 07777;
        info.owner = st.st_uid;
    }
    return info;
}

// Sets a umask for one test and restores the old one.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(ApplicationDirectory, CacheFillsOnceFromARealPath) {
    EXPECT_EQ(getApplicationDirectory(nullptr), "");
    char* self = ::realpath("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    const std::string selfPath = self;
    std::free(self);
    const std::string expected = selfPath.substr(0, selfPath.rfind('/') + 1);

    EXPECT_EQ(getApplicationDirectory("/proc/self/exe"), expected);
    EXPECT_EQ(getApplicationDirectory("/does/not/exist"), expected);
    EXPECT_EQ(getApplicationDirectory(nullptr), expected);
}

TEST(ApplicationDirectory, ConcurrentFirstCallsAllGetTheDirectory) {
    char* self = ::realpath("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    const std::string selfPath = self;
    std::free(self);
    const std::string expected = selfPath.substr(0, selfPath.rfind('/') + 1);

    std::atomic<bool> go{false};
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            results[i] = getApplicationDirectory("/proc/self/exe");
        });
    go = true;
    for (std::thread& t : threads) t.join();
    for (const std::string& result : results) EXPECT_EQ(result, expected);
}

TEST(ApplicationDirectory, ResolvesLinksAndFallsBack) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_TRUE(test::writeWholeFile(dir.file("bin/client"), ""));
    ASSERT_EQ(::symlink(dir.file("bin/client").c_str(), dir.file("launcher").c_str()), 0);
    char* real = ::realpath(dir.path().c_str(), nullptr);  // the temporary directory may itself be a link
    ASSERT_NE(real, nullptr);
    const std::string realDir = real;
    std::free(real);
    struct Case {
        std::string programPath;
        std::string expected;
    };
    const Case cases[] = {
        {dir.file("bin/client"), realDir + "/bin/"},
        {dir.file("launcher"), realDir + "/bin/"},
        {dir.file("bin/../bin/./client"), realDir + "/bin/"},
        {dir.file("missing"), "/opt/ubo-skylattice-client/"},
        {"", "/opt/ubo-skylattice-client/"},
        {"/", "/"},
        {"/usr", "/usr"},  // the only "/" is the first character: kept whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath);
        EXPECT_EQ(detail::computeApplicationDirectory(c.programPath.c_str()), c.expected);
    }
    EXPECT_EQ(detail::computeApplicationDirectory(nullptr), "");
}

TEST(HomeExpansion, PrefixCases) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"~", "~"},
        {"/", "/"},
        {"~/x", "/home/u/x"},
        {"${HOME}/x", "/home/u/x"},
        {"${HOME}", "/home/u/"},
        {"~user/x", "~user/x"},
        {"a//b/./c", "a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"~/.d/../f.xml", "/home/u/f.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(replaceHomePrefix(c.path, "/home/u/"), c.expected);
    }
    const std::string home = Poco::Path::home();
    ASSERT_EQ(home.back(), '/');
    EXPECT_EQ(expandHomeDirectory("~/.ubo-skylattice/x.xml"), home + ".ubo-skylattice/x.xml");
    EXPECT_EQ(expandHomeDirectory("~"), "~");
}

TEST(EnvironmentVariable, ReplacesEveryReferenceOrThrows) {
    Poco::Environment::set("ORV_PATHS_TEST_VAR", "/v");
    EXPECT_EQ(replaceEnvironmentVariable("${ORV_PATHS_TEST_VAR}/a:${ORV_PATHS_TEST_VAR}", "ORV_PATHS_TEST_VAR"),
              "/v/a:/v");
    EXPECT_EQ(replaceEnvironmentVariable("$ORV_PATHS_TEST_VAR", "ORV_PATHS_TEST_VAR"), "$ORV_PATHS_TEST_VAR");
    ::unsetenv("ORV_PATHS_TEST_VAR");
    EXPECT_THROW(replaceEnvironmentVariable("${ORV_PATHS_TEST_VAR}", "ORV_PATHS_TEST_VAR"), Poco::NotFoundException);
}

TEST(SystemCallWrappers, ReadModeChmodChdir) {
    test::TempDir dir;
    const std::string file = dir.file("f");
    ASSERT_TRUE(test::writeWholeFile(file, "x"));
    EXPECT_TRUE(isPathReadable(file));
    EXPECT_FALSE(isPathReadable(dir.file("missing")));
    EXPECT_FALSE(isPathReadable(file + "/below"));

    EXPECT_TRUE(setFileMode(file, 0640));
    uint32_t mode = 12345;
    EXPECT_TRUE(getFileMode(file, mode));
    EXPECT_EQ(mode & 07777, 0640u);
    EXPECT_TRUE(S_ISREG(mode));
    mode = 12345;
    EXPECT_FALSE(getFileMode(dir.file("missing"), mode));
    EXPECT_EQ(mode, 12345u);
    EXPECT_FALSE(setFileMode(dir.file("missing"), 0600));

    char* old = ::getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(changeDirectory(dir.path()));
    EXPECT_TRUE(isPathReadable("f"));
    EXPECT_FALSE(changeDirectory(file));
    EXPECT_TRUE(changeDirectory(old));
    std::free(old);
}

TEST(UserDirectory, CreatesEveryMissingLevelPrivately) {
    UmaskScope mask(0);
    test::CapturingLogger log("debug");
    test::TempDir home;
    const std::string base = home.path() + "/";
    EXPECT_TRUE(createUserDirectory(base + ".d/f.xml", base));
    EXPECT_EQ(statOf(base + ".d").mode, 0700u);

    log.clear();
    EXPECT_TRUE(createUserDirectory(base + ".d/f.xml", base));
    EXPECT_TRUE(log.has("DD", "user dir exists: " + base + ".d/"));

    EXPECT_TRUE(createUserDirectory(base + "a/b/c/f.xml", base));
    for (const char* level : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(statOf(base + level).mode, 0700u);
    }
    // The base itself, which exists, keeps its permissions.
    EXPECT_EQ(statOf(home.path()).mode, 0700u);
}

TEST(UserDirectory, OutsideTheBaseAndBadInput) {
    test::CapturingLogger log;
    test::TempDir home;
    EXPECT_TRUE(createUserDirectory(home.file("x/f.xml"), "/srv/"));
    EXPECT_FALSE(statOf(home.file("x")).exists);

    log.clear();
    EXPECT_FALSE(createUserDirectory("", home.path()));
    EXPECT_TRUE(log.lines().empty());

    // A regular file in the way: no user, not even root, creates below it.
    const std::string file = home.file("file");
    ASSERT_TRUE(test::writeWholeFile(file, ""));
    EXPECT_FALSE(createUserDirectory(file + "/x/f.xml", home.path() + "/"));
    EXPECT_TRUE(log.has("WW", "Can't create directory '" + file + "'")) << log.text();
}

TEST(UserDirectoryAs, CreatesAsTheUserWithoutAShell) {
    UmaskScope mask(0);
    test::CapturingLogger log("debug");
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string open = dir.file("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);

    // Shell syntax in the path is just part of a directory name.
    const std::string odd = open + "/a b;touch " + dir.file("pwned") + "/$(id)/c";
    EXPECT_TRUE(createUserDirectoryAs(kNobody, odd + "/f.xml"));
    EXPECT_TRUE(log.has("DD", "Creating user path: " + odd + "/"));
    EXPECT_FALSE(statOf(dir.file("pwned")).exists);
    const StatInfo leaf = statOf(odd);
    ASSERT_TRUE(leaf.exists);
    EXPECT_EQ(leaf.owner, kNobody);
    EXPECT_EQ(leaf.mode, 0700u);
    EXPECT_EQ(statOf(open + "/a b;touch " + dir.file("pwned")).owner, kNobody);

    log.clear();
    EXPECT_TRUE(createUserDirectoryAs(kNobody, odd + "/f.xml"));
    EXPECT_TRUE(log.has("DD", "user dir exists: " + odd + "/"));
}

TEST(UserDirectoryAs, ReportsTheRealResult) {
    test::CapturingLogger log;
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root's 0755 directory: nobody cannot create below it.
    EXPECT_FALSE(createUserDirectoryAs(kNobody, dir.file("x/y/f.xml")));
    EXPECT_FALSE(statOf(dir.file("x")).exists);
    EXPECT_TRUE(log.has("WW", "Can't create directory '" + dir.file("x/y/") + "'"));

    EXPECT_FALSE(createUserDirectoryAs(kNobody, ""));
    EXPECT_FALSE(createUserDirectoryAs(40000123, dir.file("u/f.xml")));
    EXPECT_FALSE(statOf(dir.file("u")).exists);

    // A user id of 0 or less keeps the caller's identity.
    EXPECT_TRUE(createUserDirectoryAs(-1, dir.file("mine/f.xml")));
    EXPECT_EQ(statOf(dir.file("mine")).owner, ::geteuid());
}

// The caller is an ordinary user: it cannot set groups, so only a switch
// to itself can work, and that one must not be tried.
TEST(UserDirectoryAs, AnOrdinaryUserCreatesAsItselfAndNoOneElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
    const struct passwd* nobody = ::getpwuid(kNobody);
    const struct passwd* daemonUser = ::getpwnam("daemon");
    if (nobody == nullptr || daemonUser == nullptr) GTEST_SKIP() << "no users nobody and daemon";
    const gid_t nobodyGroup = nobody->pw_gid;
    const int32_t daemonId = static_cast<int32_t>(daemonUser->pw_uid);
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);

    const std::string answer = test::runInChild([&]() -> std::string {
        if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(kNobody) != 0)
            return "cannot drop to nobody";
        std::string problems;
        if (!createUserDirectoryAs(static_cast<int32_t>(kNobody), dir.file("own/f.xml")))
            problems += "own directory refused; ";
        if (createUserDirectoryAs(daemonId, dir.file("theirs/f.xml"))) problems += "other user's accepted; ";
        return problems;
    });
    EXPECT_EQ(answer, "");
    const StatInfo own = statOf(dir.file("own"));
    EXPECT_TRUE(own.exists);
    EXPECT_EQ(own.owner, kNobody);
    EXPECT_EQ(own.mode, 0700u);
    EXPECT_FALSE(statOf(dir.file("theirs")).exists);
}

TEST(UserDirectoryAs, LinesBelongToTheOtherComponent) {
    test::CapturingLogger log("information");
    test::TempDir dir;
    const uint64_t oldDebug = debugComponentMask.load();
    debugComponentMask = LOG_OTHER;
    EXPECT_TRUE(createUserDirectoryAs(-1, dir.file("c/f.xml")));
    debugComponentMask = oldDebug;
    EXPECT_TRUE(log.has("II", "OTHER:Creating user path: " + dir.file("c/"))) << log.text();
}

}  // namespace
}  // namespace orv
