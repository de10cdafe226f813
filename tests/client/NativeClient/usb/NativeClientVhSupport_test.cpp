#include "client/NativeClient/usb/NativeClientVhSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/NativeClient/usb/NativeClientVhDeviceList.h"
#include "client/NativeClient/usb/NativeClientVhMessages.h"
#include "client/NativeClient/usb/NativeClientVhRequests.h"
#include "client/NativeClient/usb/NativeClientVhServerStatus.h"
#include "client/NativeClient/usb/NativeClientVhThread.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/system/OrvTime.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/CapturingLogger.h"
#include "support/VhTestProxy.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::VhRecordingLink;
using test::VhTestProxy;

std::string device(const std::string& address, const std::string& name, int state) {
    return R"({"VHDevAddress":")" + address + R"(","VHDevPrettyName":")" + name +
           R"(","VHDevProductId":1,"VHDevVendorId":2,"VHDevPath":"/p/)" + address + R"(","VHDevState":)" +
           std::to_string(state) + "}";
}

std::string script(const std::vector<std::string>& devices, const std::string& extra = "") {
    std::string list;
    for (const std::string& d : devices) list += (list.empty() ? "" : ",") + d;
    return "{\"devices\":[" + list + "]" + (extra.empty() ? "" : "," + extra) + "}";
}

std::vector<std::string> pageDeviceNames(const std::string& text) {
    std::vector<std::string> names;
    OrvMessage message(text);
    if (!message.valid || !message.object->has(ORV_MSG_VH_DEVICE_LIST)) return names;
    auto array = message.object->getArray(ORV_MSG_VH_DEVICE_LIST);
    for (size_t i = 0; i < array->size(); ++i)
        names.push_back(array->getObject(static_cast<unsigned>(i))->getValue<std::string>(ORV_MSG_VH_DEV_PRETTY_NAME));
    return names;
}

class VhSupport : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetVhSupportState();
        ASSERT_TRUE(proxy.startService());
        vhProxyRunning.store(true);
    }
    void TearDown() override {
        UnregisterServerProxy(&link);
        UnregisterServerProxy(&other);
        test::resetVhSupportState();
    }
    void connect(const std::string& allowList = "", bool sendParameters = true) {
        RegisterServerProxy(&link);
        if (sendParameters) setVHServerParameters(&link, true, allowList, false, false);
    }

    CapturingLogger log{"debug"};
    VhTestProxy proxy;
    VhRecordingLink link;
    VhRecordingLink other;
};

TEST_F(VhSupport, ANewConnectionReplacesTheOldAndTheOldOneCannotUnregisterIt) {
    RegisterServerProxy(&link);
    vhTickCount.store(7);
    RegisterServerProxy(&other);
    EXPECT_TRUE(log.contains("RegisterServerProxy, previous instance might not have been unregistered"));
    EXPECT_EQ(0u, vhTickCount.load());
    UnregisterServerProxy(&link);  // the old connection goes away late
    vhUpdateServer("{\"type\":1}");
    EXPECT_EQ(1u, other.serverTypes().size()) << "the new connection is still registered";
    EXPECT_TRUE(link.sent().empty());
    UnregisterServerProxy(&other);
    vhUpdateServer("{\"type\":1}");
    EXPECT_TRUE(log.contains("Can't update server, not connected"));
}

TEST_F(VhSupport, TheAllowListIsThatOfTheCurrentConnectionAndAdmitsNothingBeforeItsParameters) {
    proxy.setScript(script({device("h.1", "Yubikey 5", 0), device("h.2", "Mouse", 0)}));
    RegisterServerProxy(&link);
    runVHSupportTick(1);
    ASSERT_FALSE(link.pageTexts().empty());
    EXPECT_TRUE(pageDeviceNames(link.pageTexts().back()).empty()) << link.pageTexts().back();

    setVHServerParameters(&other, true, "", false, false);  // not the registered connection: ignored
    runVHSupportTick(2);
    EXPECT_TRUE(pageDeviceNames(link.pageTexts().back()).empty());

    setVHServerParameters(&link, true, " yubikey ", false, false);
    runVHSupportTick(3);
    EXPECT_EQ((std::vector<std::string>{"Yubikey 5"}), pageDeviceNames(link.pageTexts().back()));

    // The next server allows something else; the list follows it.
    UnregisterServerProxy(&link);
    RegisterServerProxy(&other);
    setVHServerParameters(&other, true, "mouse", false, false);
    runVHSupportTick(4);
    EXPECT_EQ((std::vector<std::string>{"Mouse"}), pageDeviceNames(other.pageTexts().back()));
    setVHServerParameters(&other, false, "", true, true);  // show all: disabled ones too, the list kept
    runVHSupportTick(5);
    EXPECT_EQ((std::vector<std::string>{"Yubikey 5", "Mouse"}), pageDeviceNames(other.pageTexts().back()));
    EXPECT_TRUE(log.contains("Adding allow list USB entry MOUSE"));
}

TEST_F(VhSupport, PendingRequestsAreSentAgainEveryFifthTickOnceTheServerNameIsKnown) {
    proxy.setScript(script({device("h.1", "Key", 3), device("h.2", "Pad", 4), device("h.3", "Cam", 3)}));
    connect();
    for (uint64_t n = 1; n <= 4; ++n) runVHSupportTick(n);
    {
        OrvScopedLock lock(&vhSupportMutex);
        vhServerName = "usbhost";
    }
    link.clear();
    for (uint64_t n = 5; n <= 10; ++n) runVHSupportTick(n);
    std::vector<std::string> labels;
    for (const auto& s : link.sent())
        if (s.toServer && (s.label == "Bind request" || s.label == "Release request")) labels.push_back(s.label);
    EXPECT_EQ((std::vector<std::string>{"Bind request", "Bind request", "Release request", "Bind request",
                                        "Bind request", "Release request"}),
              labels);
    const std::string first = link.serverTexts().front();
    EXPECT_NE(std::string::npos, first.find("\"VHSvrName\":\"usbhost\"")) << first;
}

TEST_F(VhSupport, ForceBindOncePerConnectionAndOnEveryClientDisconnectedReply) {
    {
        OrvScopedLock lock(&vhSupportMutex);
        initialClientConnectDone = true;  // the once-per-process request is past
    }
    proxy.setScript(script({device("h.1", "Key", 0)}));
    connect();
    for (uint64_t n = 1; n <= 6; ++n) runVHSupportTick(n);
    auto count330 = [&](const VhRecordingLink& l) {
        int n = 0;
        for (int t : l.serverTypes()) n += t == VH_MSG_CLIENT_FORCE_BIND_REQUEST;
        return n;
    };
    EXPECT_EQ(1, count330(link));

    link.clear();
    proxy.setScript(script({device("h.1", "Key", 0)}, "\"errCode\":23,\"errType\":1"));
    EXPECT_TRUE(requestDeviceList());
    EXPECT_TRUE(requestDeviceList());
    EXPECT_EQ(2, count330(link));
    EXPECT_TRUE(link.pageTexts().empty()) << "the page hears nothing of it";
}

TEST_F(VhSupport, AVanishedBoundDeviceIsReportedThenReleased) {
    {
        OrvScopedLock lock(&vhSupportMutex);
        initialClientConnectDone = true;  // its request would return the device to "discovered"
    }
    proxy.setScript(script({device("h.1", "Key", 2)}));
    connect();
    ASSERT_TRUE(requestDeviceList());
    link.clear();
    proxy.setScript(script({}));
    ASSERT_TRUE(requestDeviceList());
    const auto texts = link.serverTexts();
    ASSERT_GE(texts.size(), 2u) << log.text();
    EXPECT_NE(std::string::npos, texts[0].find("\"VHDevAddress\":\"\"")) << texts[0];
    EXPECT_NE(std::string::npos, texts[0].find("\"type\":333"));
    EXPECT_NE(std::string::npos, texts[1].find("\"type\":327"));
    EXPECT_NE(std::string::npos, texts[1].find("\"VHDevAddress\":\"h.1\""));
}

TEST_F(VhSupport, EveryFaultOfAListReplyEndsThePassCleanly) {
    struct Case {
        std::string extra;
        bool result;
        bool relaunch;  // the exchange itself failed
        int pageType;   // what the page receives last (0: nothing)
    };
    const Case cases[] = {
        {R"("fault":"truncatedBody")", false, true, 0},
        {R"("fault":"zeroLength")", false, true, 0},
        {R"("fault":"negativeLength")", false, true, 0},
        {R"("fault":"hugeLength")", false, true, 0},
        {R"("fault":"notJson")", false, false, 0},
        {R"("omitErrFields":1)", false, false, 0},
        {R"("errType":1,"errMsg":"note")", true, false, VH_MSG_DEVICE_LIST},
        {R"("errType":2,"errCode":7,"errMsg":"broken")", true, false, VH_MSG_LIST_DEVICES},  // the reply itself
        {R"("errType":3)", true, false, 0},
        {R"("errType":4,"errCode":8,"errMsg":"worse")", true, false, VH_MSG_LIST_DEVICES},
    };
    connect();
    for (const Case& c : cases) {
        proxy.setScript(script({device("h.1", "Key", 0)}, c.extra));
        link.clear();
        vhProxyRelaunchCount.store(100);  // counted, but no relaunch here
        EXPECT_EQ(c.result, requestDeviceList()) << c.extra << "\n" << log.text();
        EXPECT_EQ(c.relaunch ? 101 : 100, vhProxyRelaunchCount.load()) << c.extra;
        const auto pages = link.pageTypes();
        EXPECT_EQ(c.pageType, pages.empty() ? 0 : pages.back()) << c.extra;
    }
    proxy.setScript(script({}, R"("errType":2,"errCode":7,"errMsg":"broken")"));
    link.clear();
    requestDeviceList();
    EXPECT_NE(std::string::npos, link.pageTexts().back().find("broken")) << "the page can show the proxy's error";
}

TEST_F(VhSupport, AProxyThatKeepsFailingIsRelaunchedTwiceThenUsbSupportStops) {
    proxy.setScript(script({}, R"("fault":"truncatedBody","faultOn":324)"));
    connect();
    for (int pass = 1; pass <= 4; ++pass) EXPECT_FALSE(requestDeviceList());
    EXPECT_EQ(2, log.count("Trying to relaunch vhproxy"));
    EXPECT_EQ(1, log.count("Not restarting vhproxy, tried it 3 times"));
    EXPECT_FALSE(vhIntegrationEnabled.load());
    EXPECT_FALSE(vhProxyRunning.load());
    const auto pages = link.pageTexts();
    ASSERT_EQ(1u, pages.size());
    OrvMessage error(pages[0]);
    EXPECT_EQ(4, error.getInt(ORV_MSG_VH_ERR_TYPE));
    EXPECT_EQ(999, error.getInt(ORV_MSG_VH_ERR_CODE));
    EXPECT_EQ("Internal error occured.  Please restart the client to reenable USB support.",
              error.getString(ORV_MSG_VH_ERR_MSG));
}

TEST_F(VhSupport, DeviceRequestsGiveTheRealResultAndTellThePageOfFailures) {
    proxy.setScript(script({device("h.1", "Key", 0)}));
    connect();
    ASSERT_TRUE(requestDeviceList());
    auto request = [](int type, const std::string& address) {
        OrvMessage m(type);
        m.setString(ORV_MSG_VH_DEV_ADDRESS, address);
        return m;
    };

    link.clear();
    proxy.clearRequests();
    EXPECT_TRUE(handleVHMessage(request(VH_MSG_CONNECT_DEVICE, "h.1")));
    auto asked = proxy.requests();
    ASSERT_EQ(2u, asked.size()) << "the server name first, then the bind";
    EXPECT_NE(std::string::npos, asked[1].find("\"VHDevPrettyName\":\"Key\"")) << asked[1];
    ASSERT_FALSE(link.serverTexts().empty());
    EXPECT_NE(std::string::npos, link.serverTexts().back().find("\"VHSvrName\":\"usbhost\""));
    EXPECT_EQ(VH_MSG_CONNECT_DEVICE, link.serverTypes().back());

    struct Case {
        OrvMessage message;
        std::string extra;
        bool proxyAsked;
    };
    const Case cases[] = {
        {request(VH_MSG_CONNECT_DEVICE, ""), "", false},
        {request(VH_MSG_DISCONNECT_DEVICE, "h.9"), "", false},  // not in the current list
        {request(VH_MSG_CONNECT_DEVICE, "h.1;reboot"), "", false},
        {request(VH_MSG_CONNECT_DEVICE, "h\t1"), "", false},
        {request(VH_MSG_CONNECT_DEVICE, "h.1"), R"("connectErrCode":5,"connectErrMsg":"busy")", true},
        {request(VH_MSG_CONNECT_DEVICE, "h.1"), R"("omitErrFields":1)", true},
    };
    for (const Case& c : cases) {
        proxy.setScript(script({device("h.1", "Key", 0)}, c.extra));
        proxy.clearRequests();
        link.clear();
        EXPECT_FALSE(handleVHMessage(c.message)) << c.message.toString();
        EXPECT_EQ(c.proxyAsked, !proxy.requests().empty()) << c.message.toString();
        EXPECT_TRUE(link.serverTexts().empty()) << c.message.toString();
        ASSERT_EQ(1u, link.pageTexts().size()) << c.message.toString();
        EXPECT_EQ(2, OrvMessage(link.pageTexts()[0]).getInt(ORV_MSG_VH_ERR_TYPE));
    }
    EXPECT_FALSE(handleVHMessage(OrvMessage(VH_MSG_DEVICE_LIST)));
    EXPECT_TRUE(log.contains("NativeClientVHSupport: Request type 325 not handled"));
}

TEST_F(VhSupport, ServerStatusNameRulesAndTheForceBindOfARejectedName) {
    connect();
    proxy.setScript(R"({"svrRunning":0})");
    std::string name;
    EXPECT_FALSE(queryVHServerStatus(name));
    EXPECT_TRUE(log.contains("NativeClientVHSupport: VirtualHere server not running"));

    proxy.setScript("{\"svrName\":\"usb\\thost\"}");
    EXPECT_FALSE(queryVHServerStatus(name));
    ASSERT_EQ(1u, link.serverTexts().size());
    EXPECT_NE(std::string::npos, link.serverTexts()[0].find("\"VHSvrName\":\"\"")) << link.serverTexts()[0];
    {
        OrvScopedLock lock(&vhSupportMutex);
        EXPECT_EQ("", vhServerName);
        EXPECT_TRUE(vhForceBindDone);
    }
    proxy.setScript(R"({"svrName":"desk-7"})");
    EXPECT_TRUE(queryVHServerStatus(name));
    EXPECT_EQ("desk-7", name);
    EXPECT_TRUE(log.contains("NativeClientVHSupport: Current VirtualHere server name: desk-7"));
}

TEST_F(VhSupport, TunnelNoticesCarryOnlyTheirType) {
    proxy.clearRequests();
    signalVHTunnelStarted();
    signalVHTunnelStopped();
    EXPECT_EQ((std::vector<std::string>{R"({"type":334})", R"({"type":331})"}), proxy.requests());
    EXPECT_TRUE(log.contains("NativeClientVHSupport: Signaled tunnel has started"));
}

TEST_F(VhSupport, ASilentProxyDoesNotHoldUpRegistrationOrOtherRequests) {
    proxy.setScript(script({}, R"("fault":"silence","faultOn":324)"));
    connect();
    vhProxyRelaunchCount.store(100);
    std::atomic<bool> done{false};
    std::thread pass([&] {
        requestDeviceList();
        done.store(true);
    });
    ASSERT_TRUE(test::waitUntil([&] { return proxy.requests().size() == 1; }, 5000));
    const uint64_t start = getMonotonicTimeMs();
    RegisterServerProxy(&other);
    UnregisterServerProxy(&other);
    EXPECT_FALSE(hasPendingVHRequests());
    EXPECT_LT(getMonotonicTimeMs() - start, 500u);
    EXPECT_FALSE(done.load()) << "the pass was still waiting for the proxy";
    pass.join();
}

TEST_F(VhSupport, TheSupportThreadStartsOnceAndStops) {
    vhProxyRunning.store(false);
    startVHSupport();
    NativeClientVHThread* first = vhSupportThread;
    ASSERT_NE(nullptr, first);
    startVHSupport();
    EXPECT_EQ(first, vhSupportThread);
    EXPECT_EQ(NativeClientVHThread::TICK_INTERVAL_MS, 1200);
    stopVHSupport();
    EXPECT_EQ(nullptr, vhSupportThread);
    stopVHSupport();

    vhIntegrationEnabled.store(false);
    startVHSupport();
    EXPECT_EQ(nullptr, vhSupportThread);
}

}  // namespace
}  // namespace orv
