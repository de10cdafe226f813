// Shell-text expansion, path normalisation, paths relative to the working
// directory and the short host name.
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Environment.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "common/config/ClientConfig.h"
#include "support/ConfigTestLayers.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvironmentFixture : public ::testing::Test {
protected:
    void setVar(const std::string& name, const std::string& value) {
        saved_.push_back({name, Poco::Environment::has(name), Poco::Environment::get(name, "")});
        Poco::Environment::set(name, value);
    }
    void unsetVar(const std::string& name) {
        saved_.push_back({name, Poco::Environment::has(name), Poco::Environment::get(name, "")});
        unsetenv(name.c_str());
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                Poco::Environment::set(it->name, it->value);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST_F(EnvironmentFixture, ReferencesExpandFromTheEnvironment) {
    setVar("HOME", "/home/u");
    setVar("ORV_A", "alpha");
    setVar("ORV_B", "beta");
    setVar("ORV_NESTED", "${ORV_A}/n");
    setVar("ORV_EMPTY", "");
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"${HOME}/x", "/home/u/x"},
        {"x${HOME}", "x/home/u"},
        {"a{HOME}", "/home/u"},
        {"{HOME}", "{HOME}"},
        {"${}", "${}"},
        {"}${HOME}", "}${HOME}"},
        {"${ORV_A}${ORV_B}", "alphabeta"},
        {"${ORV_NESTED}", "alpha/n"},
        {"<${ORV_EMPTY}>", "<>"},
        {"plain/text", "plain/text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expandShellString(c.text), c.expected);
    }
}

TEST_F(EnvironmentFixture, UnknownVariableKeepsTheTextAndWarns) {
    test::clientLayers();
    unsetVar("ORV_SURELY_UNSET");
    setVar("ORV_A", "alpha");
    testing::internal::CaptureStdout();
    // The first reference is unknown: it and everything after it stay.
    const std::string result = expandShellString("${ORV_SURELY_UNSET}/${ORV_A}");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, "${ORV_SURELY_UNSET}/${ORV_A}");
    EXPECT_NE(out.find("WW: Variable ORV_SURELY_UNSET not found in environment\n"), std::string::npos) << out;
}

TEST_F(EnvironmentFixture, UnsetHomeNeitherThrowsNorExpands) {
    test::clientLayers();
    unsetVar("HOME");
    testing::internal::CaptureStdout();
    std::string result;
    EXPECT_NO_THROW(result = expandShellString("${HOME}"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, "${HOME}");
}

TEST_F(EnvironmentFixture, VariableMissingFromTheEnvironmentComesFromTheConfiguration) {
    test::clientLayers();
    unsetVar("ORV_ONLY_IN_CONFIG");
    test::applicationProperties().setString("system.env.ORV_ONLY_IN_CONFIG", "fromconfig");
    testing::internal::CaptureStdout();
    std::string value;
    EXPECT_TRUE(lookupEnvironmentVariable("ORV_ONLY_IN_CONFIG", value));
    EXPECT_EQ(value, "fromconfig");
    EXPECT_EQ(expandShellString("${ORV_ONLY_IN_CONFIG}/x"), "fromconfig/x");
    testing::internal::GetCapturedStdout();
    test::applicationProperties().remove("system.env.ORV_ONLY_IN_CONFIG");
    value = "untouched";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(lookupEnvironmentVariable("ORV_ONLY_IN_CONFIG", value));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, "untouched");
}

TEST_F(EnvironmentFixture, SelfReferencesStopAfterBoundedPasses) {
    setVar("ORV_SELF", "${ORV_SELF}");
    setVar("ORV_GROW", "x${ORV_GROW}");
    setVar("ORV_PING", "${ORV_PONG}");
    setVar("ORV_PONG", "${ORV_PING}");
    testing::internal::CaptureStdout();
    EXPECT_EQ(expandShellString("${ORV_SELF}"), "${ORV_SELF}");
    const std::string grown = expandShellString("${ORV_GROW}");
    const std::string pingPong = expandShellString("${ORV_PING}");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(grown, std::string(32, 'x') + "${ORV_GROW}");
    EXPECT_TRUE(pingPong == "${ORV_PING}" || pingPong == "${ORV_PONG}") << pingPong;
    EXPECT_NE(out.find("WW: Expansion of '${ORV_GROW}' stopped after 32 passes"), std::string::npos) << out;
}

TEST(NormalizePath, ParsesAndRendersAgain) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"./", ""},
        {"/a/./b//c/../d", "/a/b/d"},
        {"a/../../b", "../b"},
        {"~/x/", Poco::Path::home() + "x/"},
        {"/opt/app/bin/", "/opt/app/bin/"},
        {"/../x", "/x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizePath(c.text), c.expected);
    }
}

// Runs in a working directory <tmp>/home/u/run/ and returns to the old one.
class WorkingDirFixture : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = Poco::Path::current();
        base_ = Poco::Path(dir_.path() + "/").absolute().toString();
        Poco::File(base_ + "home/u/run").createDirectories();
        ASSERT_EQ(chdir((base_ + "home/u/run").c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }

    test::TempDir dir_;
    std::string old_;
    std::string base_;
};

TEST_F(WorkingDirFixture, PathsUnderTheWorkingDirectoryOrItsParentBecomeRelative) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {base_ + "home/u/run/a/b", "./a/b"},
        {base_ + "home/u/run/", "./"},
        {base_ + "home/u/x", "../x"},
        {base_ + "home/u", ".."},
        {base_ + "home/u/", "../"},
        {base_ + "home/user2/x", base_ + "home/user2/x"},
        {base_ + "home/u-data/x", base_ + "home/u-data/x"},
        {base_ + "home/u/runner/x", "../runner/x"},
        {"/etc/x", "/etc/x"},
        {"relative/x", "relative/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(relativeToCurrentDir(c.path), c.expected);
    }
}

TEST_F(WorkingDirFixture, AWorkingDirectoryThatIsGoneLeavesPathsUnchanged) {
    ASSERT_EQ(chdir((base_ + "home/u/run/").c_str()), 0);
    Poco::File(base_ + "home/u/gone").createDirectories();
    ASSERT_EQ(chdir((base_ + "home/u/gone").c_str()), 0);
    ASSERT_EQ(rmdir((base_ + "home/u/gone").c_str()), 0);
    std::string result;
    EXPECT_NO_THROW(result = relativeToCurrentDir(base_ + "home/u/x"));
    EXPECT_EQ(result, base_ + "home/u/x");
}

TEST(HostName, ShortNameHasNoDotAndIsStable) {
    const std::string first = getShortHostName();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(getShortHostName(), first);
    char name[1024] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    // Either the resolver's name cut at its first point or the system's name.
    const std::string system = name;
    EXPECT_TRUE(first == system || first.find('.') == std::string::npos) << first;
}

}  // namespace
}  // namespace orv
