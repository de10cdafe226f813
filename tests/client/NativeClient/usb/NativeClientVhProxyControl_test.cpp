#include "client/NativeClient/usb/NativeClientVhProxyControl.h"

#include <gtest/gtest.h>

#include "common/system/OrvExecutables.h"
#include "common/system/OrvProcessStream.h"
#include "support/CapturingLogger.h"
#include "support/VhTestProxy.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::VhTestProxy;

TEST(VhProxyControl, StartsATrustedProxyOnceAndReusesIt) {
    VhTestProxy proxy;
    EXPECT_EQ(proxy.path(), getVHProxyPath());
    {
        CapturingLogger log;
        EXPECT_FALSE(findOrReuseVHProxy());
        EXPECT_TRUE(log.lines().empty()) << log.text();
        ASSERT_TRUE(startVHProxy());
        EXPECT_TRUE(log.contains("Started vhproxy, pid ")) << log.text();
    }
    ASSERT_TRUE(test::waitForVhPort(true));
    ASSERT_TRUE(test::waitUntil([&] { return proxy.servicePid() > 0; }));
    const int pid = proxy.servicePid();
    EXPECT_EQ(pid, getProgramPid(proxy.path()));
    CapturingLogger log;
    EXPECT_TRUE(startVHProxy());
    EXPECT_TRUE(log.contains("vhProxySupport: vhproxy currently running, not starting again")) << log.text();
    EXPECT_FALSE(log.contains("Started vhproxy"));
    EXPECT_EQ(pid, proxy.servicePid());
}

TEST(VhProxyControl, AnIncompatibleOrSilentProxyIsStoppedAndReplaced) {
    struct Case {
        const char* script;
        const char* warning;
    };
    const Case cases[] = {
        {R"({"version":"15.0.0"})", "vhProxySupport: vhproxy shutting down incompatible running instance and starting again"},
        {R"({"fault":"silence","faultOn":328})", "vhProxySupport: vhproxy is not responding, trying to shut it down"},
    };
    for (const Case& c : cases) {
        VhTestProxy proxy;
        ASSERT_TRUE(proxy.startService());
        const int old = proxy.servicePid();
        proxy.setScript(c.script);
        CapturingLogger log;
        EXPECT_TRUE(startVHProxy()) << c.script;
        EXPECT_TRUE(log.contains(c.warning)) << log.text();
        EXPECT_TRUE(log.contains("Running " + proxy.path() + ", args --stopService")) << log.text();
        EXPECT_TRUE(log.contains("Started vhproxy, pid ")) << log.text();
        EXPECT_TRUE(test::waitUntil([&] { return proxy.servicePid() > 0 && proxy.servicePid() != old; }));
    }
}

TEST(VhProxyControl, AFileThatIsNotRootsSetuidProgramIsNeverStartedOrReused) {
    struct Case {
        mode_t mode;
        uid_t owner;
    };
    const Case cases[] = {{0755, 0}, {04755, 65534}};
    for (const Case& c : cases) {
        VhTestProxy proxy(c.mode, c.owner);
        CapturingLogger log;
        EXPECT_FALSE(startVHProxy());
        EXPECT_TRUE(log.contains("File: " + proxy.path() + " is either not setup to be executable by root")) << log.text();
        EXPECT_FALSE(log.contains("Started vhproxy"));
        EXPECT_FALSE(test::waitForVhPort(true, 300)) << "nothing was started";

        // A process of that file is running all the same: it is not taken.
        if (c.owner != 0) continue;  // set-user-ID to nobody, it could not even write its pid file
        ASSERT_TRUE(proxy.startService());
        EXPECT_FALSE(isVHProxyProcessRunning(false));
        EXPECT_FALSE(findOrReuseVHProxy());
    }
}

TEST(VhProxyControl, MissingOrUnrunnableProgramGivesFalse) {
    {
        test::TempDir empty;
        const std::string saved = applicationPath.get();
        applicationPath = empty.path() + "/";
        CapturingLogger log;
        EXPECT_FALSE(startVHProxy());
        EXPECT_TRUE(log.contains("is either not setup to be executable by root")) << log.text();
        applicationPath = saved;
    }
    VhTestProxy proxy(04644);  // set-user-ID root, but not executable: the exec fails
    CapturingLogger log;
    EXPECT_FALSE(startVHProxy());
    EXPECT_TRUE(log.contains("startVHProxy: Failed running " + proxy.path())) << log.text();
    EXPECT_FALSE(log.contains("Started vhproxy"));
}

TEST(VhProxyControl, StopServiceWithoutAProxyRunsNothing) {
    VhTestProxy proxy;
    CapturingLogger log;
    EXPECT_TRUE(stopService());
    EXPECT_TRUE(log.has("vhProxySupport: vhproxy stopped"));
    EXPECT_FALSE(log.contains("Running "));
    ASSERT_TRUE(proxy.startService());
    EXPECT_TRUE(stopService());
    EXPECT_TRUE(test::waitForVhPort(false));
}

}  // namespace
}  // namespace orv
