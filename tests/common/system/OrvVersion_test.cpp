#include "common/system/OrvVersion.h"

#include <gtest/gtest.h>

#include <openssl/opensslv.h>

#include <Poco/Version.h>

#include "support/CapturingLogger.h"
#include "common/core/OrvLogComponents.h"
#include "common/system/OrvOsInfo.h"

namespace orv {
namespace {

TEST(Version, Texts) {
    EXPECT_EQ(getVersionString(), "16.0.0");  // no build-information texts in this build
    EXPECT_EQ(getClientVersion(), getVersionString());
    EXPECT_FALSE(getBuildOS().empty());
    struct Case {
        const char* info1;
        const char* info2;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "16.0.0"},
        {"nightly", "", "16.0.0 (nightly)"},
        {"", "r1234", "16.0.0 (r1234)"},
        {"nightly", "r1234", "16.0.0 (nightly, r1234)"},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::composeVersion("16.0.0", c.info1, c.info2), c.expected);
}

TEST(Version, BannerNamesTheRealBuild) {
    const std::string banner = buildBanner(false);
    EXPECT_EQ(banner.find('\n'), std::string::npos);
    const std::string compiler = "gcc " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + ", ";
    EXPECT_EQ(banner.rfind(compiler, 0), 0u) << banner;
    EXPECT_NE(banner.find(", std=c++17, "), std::string::npos) << banner;
    const std::string poco = ", poco " + std::to_string(POCO_VERSION >> 24) + "." +
                             std::to_string((POCO_VERSION >> 16) & 0xff) + "." +
                             std::to_string((POCO_VERSION >> 8) & 0xff) + ", ";
    EXPECT_NE(banner.find(poco), std::string::npos) << banner;
    char openssl[32];
    std::snprintf(openssl, sizeof openssl, ", openssl 0x%lx, build ", static_cast<unsigned long>(OPENSSL_VERSION_NUMBER));
    EXPECT_NE(banner.find(openssl), std::string::npos) << banner;
    // The date ("Nov 14 2025") and the time run together.
    const std::string::size_type build = banner.find(", build ");
    ASSERT_NE(build, std::string::npos);
    EXPECT_EQ(banner.size() - build - 8, 11u + 8u) << banner;

    const std::string detailed = buildBanner(true);
    EXPECT_EQ(detailed.rfind(banner, 0), 0u);
    EXPECT_NE(detailed.find("\ncmake: cmake version "), std::string::npos) << detailed;
    const std::string glibc = "\nglibc version " + std::to_string(__GLIBC__) + "." + std::to_string(__GLIBC_MINOR__);
    EXPECT_EQ(detailed.substr(detailed.size() - glibc.size()), glibc) << detailed;
    EXPECT_EQ(detailed.find("\nnasm: \n"), std::string::npos);
}

// The two start-up lines under each selection of the component CONF.
TEST(Version, StartBannerFollowsTheComponentRule) {
    const std::string started = "Started on '" + getOSVersion() + "'";
    const std::string banner = buildBanner(false);
    struct Case {
        const char* name;
        const char* level;
        uint64_t debugMask;
        uint64_t traceMask;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"information", "information", 0, 0, {}},
        {"debug", "debug", 0, 0, {{"DD", started}}},
        {"trace", "trace", 0, 0, {{"TT", banner}, {"DD", started}}},
        {"CONF debugged", "information", LOG_CONF, 0, {{"II", "CONF:" + started}}},
        {"CONF traced", "information", 0, LOG_CONF, {{"II", "CONF:" + banner}, {"II", "CONF:" + started}}},
        {"other component", "information", LOG_NET, LOG_NET, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturingLogger log(c.level);
        debugComponentMask = c.debugMask;
        traceComponentMask = c.traceMask;
        logStartBanner();
        debugComponentMask = 0;
        traceComponentMask = 0;
        std::vector<std::pair<std::string, std::string>> lines;
        for (const test::CapturedLine& line : log.lines()) lines.emplace_back(line.tag, line.text);
        EXPECT_EQ(lines, c.expected);
    }
}

}  // namespace
}  // namespace orv
