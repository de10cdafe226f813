#include "common/system/OrvEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Util/MapConfiguration.h>

#include "support/CapturingLogger.h"
#include "common/config/ClientConfig.h"

namespace orv {
namespace {

std::vector<std::string> arguments(const std::string& command) {
    const std::unique_ptr<Poco::StringTokenizer> tokens = splitCommandLine(command);
    return std::vector<std::string>(tokens->begin(), tokens->end());
}

std::vector<std::string> entries(char** array) {
    std::vector<std::string> out;
    for (char** e = array; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

TEST(SplitCommandLine, Cases) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* command;
        Args expected;
    };
    const Case cases[] = {
        {"prog \"a b\" 'c d' e", {"prog", "a b", "c d", "e"}},
        {"a b  c", {"a", "b", "c"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"\"\"", {"\"\""}},
        {"\"x\"", {"x"}},
        // An unclosed quote runs to the end of the text; with no closing quote
        // nothing is stripped.
        {"\"a b", {"\"a b"}},
        {"'mixed\"", {"'mixed\""}},
        {"say \"it's fine\"", {"say", "it's fine"}},
        {"@! \"a b\"", {"@!", "a b"}},  // the placeholder avoids characters of the text
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(arguments(c.command), c.expected);
    }
}

TEST(QuoteText, Cases) {
    EXPECT_EQ(quoteText("abc"), "\"abc\"");
    EXPECT_EQ(quoteText("\"abc\""), "\"abc\"");
    EXPECT_EQ(quoteText("\""), "\"");
    EXPECT_EQ(quoteText(""), "\"\"");
    EXPECT_EQ(quoteText("\"abc"), "\"\"abc\"");
}

TEST(StringArrays, JoinAndFree) {
    const char* const args[] = {"ls", "-l", "/tmp", nullptr};
    EXPECT_EQ(joinArguments(args), "ls -l /tmp");
    const char* const none[] = {nullptr};
    EXPECT_EQ(joinArguments(none), "");
    EXPECT_EQ(joinArguments(nullptr), "");

    char** array = static_cast<char**>(std::calloc(3, sizeof(char*)));
    array[0] = ::strdup("A=1");
    array[1] = ::strdup("B=2");
    EXPECT_TRUE(freeStringArray(array));
    EXPECT_EQ(array, nullptr);
    EXPECT_TRUE(freeStringArray(array));
}

TEST(LogEnvironment, NamesOnly) {
    const char* const env[] = {"PATH=/usr/bin", "SECRET_TOKEN=hunter2", "bare-value", nullptr};
    {
        test::CapturingLogger log("trace");
        logEnvironment("start", env);
        logEnvironment("start", nullptr);
        EXPECT_EQ(log.text(),
                  "TT: start: Env 0: PATH\nTT: start: Env 1: SECRET_TOKEN\nTT: start: Env 2: \nTT: start: Env empty\n");
        EXPECT_FALSE(log.contains("hunter2"));
    }
    {
        test::CapturingLogger log("debug");
        logEnvironment("start", env);
        EXPECT_TRUE(log.lines().empty());
    }
    testing::internal::CaptureStdout();
    logEnvironment("start", env);  // no logger: nothing at all
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(UserHome, ExpandsForTheNamedUser) {
    test::CapturingLogger log;
    struct passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string rootHome = root->pw_dir;
    const std::string rootName = root->pw_name;
    EXPECT_EQ(expandUserHomeDirectory("~/x", rootName), Poco::Path(rootHome + "/x").toString(Poco::Path::PATH_UNIX));
    EXPECT_EQ(expandUserHomeDirectory("/a//b/./c", rootName), "/a/b/c");
    EXPECT_EQ(expandUserHomeDirectory("rel/x", "no-such-user-xyz"), "rel/x");
    EXPECT_TRUE(log.lines().empty()) << log.text();

    expandUserHomeDirectory("~/x", "no-such-user-xyz");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].tag, "WW");
    EXPECT_EQ(log.lines()[0].text.rfind("Can't retrieve uid of user 'no-such-user-xyz', '", 0), 0u);
}

std::string substitute(const std::string& text, const std::string& guestDisplay = "0",
                       const char* const* env = nullptr) {
    return substituteGuestVariables(text, "alice", "1001", "/home/alice", "100", guestDisplay, "7", "1920", "1080",
                                    "2073600", "96", "de_DE", "gpu3", env);
}

TEST(GuestVariables, Placeholders) {
    struct Case {
        std::string text;
        std::string guestDisplay;
        std::string expected;
    };
    const Case cases[] = {
        {"DISPLAY=${GUEST_DISPLAY}", "0", "DISPLAY=:0"},
        {"DISPLAY=${GUEST_DISPLAY}", ":1", "DISPLAY=:1"},
        {"DISPLAY=${GUEST_DISPLAY}", "", "DISPLAY=:"},
        {"${HOST_DISPLAY}", "0", ":7"},
        {"${USERNAME} ${USERNAME}", "0", "alice ${USERNAME}"},
        {"${GUEST_WIDTH}x${GUEST_HEIGHT}=${GUEST_PIXELS}@${GUEST_DPI}", "0", "1920x1080=2073600@96"},
        {"${USERID}:${GROUPID} ${HOME} ${LANG} ${GPU_ID}", "0", "1001:100 /home/alice de_DE gpu3"},
        {"run ${ENVSTRING}", "0", "run ${ENVSTRING}"},
        {"plain", "0", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(substitute(c.text, c.guestDisplay), c.expected);
    }
    EXPECT_EQ(substitute("on ${HOSTNAME}"), "on " + getShortHostName());
    const char* const env[] = {"A=1", "B=2", nullptr};
    EXPECT_EQ(substitute("env ${ENVSTRING}", "0", env), "env A=1 B=2");
}

class ProgramEnvironment : public ::testing::Test {
protected:
    bool build(char**& env, const std::vector<std::string>& direct) {
        return buildProgramEnvironment("Server.Env", env, "alice", "1001", "/home/alice", "100", "2", "0",
                                       "/usr/bin:/bin", "start", "1920", "1080", "2073600", "96", "de_DE", "gpu3",
                                       direct, *config);
    }
    Poco::AutoPtr<Poco::Util::MapConfiguration> config{new Poco::Util::MapConfiguration};
};

TEST_F(ProgramEnvironment, PathOnly) {
    char** env = nullptr;
    ASSERT_TRUE(build(env, {}));
    EXPECT_EQ(entries(env), std::vector<std::string>{"PATH=/usr/bin:/bin"});
    EXPECT_EQ(env[1], nullptr);
    freeStringArray(env);
}

TEST_F(ProgramEnvironment, SectionAndDirectEntriesWithoutLoggingValues) {
    config->setString("Base.Lang", "C.UTF-8");
    config->setString("Server.Env.DISPLAY", "${GUEST_DISPLAY}");
    config->setString("Server.Env.LC_ALL", "${Base.Lang}");
    config->setString("Server.Env.API_TOKEN", "s3cr3t");
    test::CapturingLogger log("trace");
    char** env = nullptr;
    ASSERT_TRUE(build(env, {"GUEST_USER=${USERNAME}", "PASSWORD=hunter2"}));
    std::vector<std::string> got = entries(env);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], "PATH=/usr/bin:/bin");
    std::vector<std::string> section(got.begin() + 1, got.begin() + 4);
    std::sort(section.begin(), section.end());
    EXPECT_EQ(section, (std::vector<std::string>{"API_TOKEN=s3cr3t", "DISPLAY=:2", "LC_ALL=C.UTF-8"}));
    EXPECT_EQ(got[4], "GUEST_USER=alice");
    EXPECT_EQ(got[5], "PASSWORD=hunter2");
    freeStringArray(env);

    EXPECT_TRUE(log.has("DD", "start: Setting environment, conf found 3 entries for 'Server.Env', add 2"));
    EXPECT_TRUE(log.has("TT", "start: Setting path env PATH 0"));
    EXPECT_TRUE(log.has("TT", "start: Setting direct env PASSWORD 5"));
    EXPECT_TRUE(log.contains(": Setting env API_TOKEN "));
    for (const char* secret : {"s3cr3t", "hunter2", "/usr/bin", "alice"}) EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(ProgramEnvironment, ConfigurationErrorsReachTheCallerAndFreeTheArray) {
    config->setString("Server.Env.A", "1");
    config->setString("Server.Env.Nested.Deeper", "x");  // a sub-key without a value of its own
    char** env = nullptr;
    EXPECT_THROW(build(env, {"B=2"}), Poco::NotFoundException);
    EXPECT_EQ(env, nullptr);
}

}  // namespace
}  // namespace orv
