// The dispatcher of one server connection, message by message, on a proxy
// that is not connected: what reaches the server is recorded instead of sent.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/NativeClient/clipboard/NativeClientClipboard.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "client/NativeClient/session/NativeClientSession.h"
#include "common/net/OrvMessage.h"
#include "support/X11DisplayTurn.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;

class RecordingProxy : public NativeClientServerProxy {
public:
    RecordingProxy() : NativeClientServerProxy("http://127.0.0.1:1/") {}
    bool sendToServer(const std::string& message, const std::string&, bool) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(message);
        return true;
    }
    std::vector<std::string> sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    bool dispatch(const std::string& json, MessageSource source) { return dispatchMessage(OrvMessage(json), source); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
};

CapturingLogger& sharedLog() {
    static CapturingLogger* const logger = new CapturingLogger("trace");
    return *logger;
}

class NativeClientDispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        proxy = std::make_unique<RecordingProxy>();
        prefix = proxy->getName() + ": ";
    }
    void TearDown() override { proxy.reset(); }

    // One logger for the whole program, never destroyed: one-shot paste jobs
    // may still write their last line while a test ends.
    CapturingLogger& log = sharedLog();
    std::unique_ptr<RecordingProxy> proxy;
    std::string prefix;
};

constexpr MessageSource SERVER = MessageSource::Server;
constexpr MessageSource PAGE = MessageSource::Page;

TEST_F(NativeClientDispatcher, EachTypeIsTakenOnlyFromItsSender) {
    test::DisplayTurn turn;  // the X selections are shared with other test programs
    struct Case {
        int type;
        std::string json;
        MessageSource wrong;
    };
    const std::vector<Case> cases = {
        {91, R"({"type":91})", SERVER},
        {100, R"({"type":100,"NetProtVer":"5.0","SvrVer":"1.0.0","Paused":0,"ClntID":"evil"})", PAGE},
        {101, R"({"type":101,"SvrPFeatures":1536})", PAGE},
        {102, R"({"type":102,"session":0})", PAGE},
        {109, R"({"type":109,"session":0})", PAGE},
        {122, R"({"type":122,"session":0})", PAGE},
        {156, R"({"type":156,"KBMCtrlVal":1})", PAGE},
        {206, R"({"type":206,"SvrCpyNum":1,"SvrCpyTotal":1,"SvrCpyData":"from the page"})", PAGE},
        {300, R"({"type":300,"TunnelId":"t","TunnelCmd":0})", PAGE},
        {324, R"({"type":324})", PAGE},
        {326, R"({"type":326})", PAGE},
        {327, R"({"type":327})", PAGE},
        {5000, R"({"type":5000,"NCAutoSync":1})", SERVER},
        {5002, R"({"type":5002})", SERVER},
    };
    setLocalClipboard("before");
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(proxy->dispatch(c.json, c.wrong)) << c.type;
        const std::string from = c.wrong == SERVER ? "server" : "page";
        EXPECT_TRUE(log.has("EE", prefix + "Message (type '" + std::to_string(c.type) + "') from the " + from +
                                      " refused"))
            << c.type;
    }
    // Nothing of it took effect.
    EXPECT_EQ(getClipboardText(), "before");
    EXPECT_TRUE(proxy->sent().empty());
    EXPECT_EQ(proxy->clientId(), "");
    EXPECT_FALSE(proxy->parameters().hasKbmControl);
    EXPECT_FALSE(proxy->parameters().clientAutoSync);

    // The video set-up is taken from both.
    EXPECT_TRUE(isAcceptedSender(12, SERVER));
    EXPECT_TRUE(isAcceptedSender(12, PAGE));
}

TEST_F(NativeClientDispatcher, MessagesWithoutAUsableTypeOrOfUnknownTypesAreRefused) {
    EXPECT_FALSE(proxy->dispatch(R"({"session":1})", SERVER));
    EXPECT_TRUE(log.has("CC", "Message type missing, {\"session\":1}"));
    EXPECT_FALSE(proxy->dispatch(R"({"type":"abc"})", SERVER));
    EXPECT_TRUE(log.has("EE", "Retrieved invalid value for type (ORV_MSG_TYPE)"));
    for (int type : {4000, 325}) {
        EXPECT_FALSE(proxy->dispatch("{\"type\":" + std::to_string(type) + "}", SERVER));
        EXPECT_TRUE(log.has("EE", prefix + "Message (type '" + std::to_string(type) + "' not handled {\"type\":" +
                                      std::to_string(type) + "}"));
    }
}

TEST_F(NativeClientDispatcher, AnIncompatibleFormatBlocksOnlyItsOwnConnection) {
    EXPECT_FALSE(proxy->dispatch(R"({"type":100,"NetProtVer":"6.0","SvrVer":"9.0.0","Paused":0,"ClntID":"a"})",
                                 SERVER));
    EXPECT_TRUE(log.has("CC", prefix + "Server version \"9.0.0\" is not compatible with client version \"16.0.0\""));
    EXPECT_FALSE(proxy->dispatch(R"({"type":156,"KBMCtrlVal":1})", SERVER));
    EXPECT_TRUE(log.has("CC", "Message format version mismatch, received '6', client supports '5'"));
    EXPECT_FALSE(proxy->parameters().hasKbmControl);

    auto next = std::make_unique<RecordingProxy>();
    EXPECT_EQ(next->parameters().messageFormatVersion, 5);
    EXPECT_TRUE(next->dispatch(R"({"type":156,"KBMCtrlVal":1})", SERVER));
    EXPECT_TRUE(next->parameters().hasKbmControl);
}

TEST_F(NativeClientDispatcher, VersionChecksDecideCompatibilityAndRecordTheServer) {
    struct Case {
        std::string fields;
        bool result;
        int format;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {R"("NetProtVer":"5.0","SvrVer":"16.0.0")", true, 5, {"Protocol versions: client 5.0, server: 5.0"}},
        {R"("NetProtVer":"5.1","SvrVer":"16.0.0")", true, 5, {}},
        {R"("NetProtVer":"4.9","SvrVer":"15.2.1")", false, 4,
         {prefix + "Server network protocol version \"4.9\" is not compatible with client network protocol "
                   "version \"5.0\""}},
        {R"("SvrVer":"16.0.0")", false, -1,
         {prefix + "Server network protocol version \"-1.-1\" is not compatible with client network protocol "
                   "version \"5.0\""}},
        {R"("NetProtVer":"5","SvrVer":"16.0.0")", false, -1, {}},
        {R"("NetProtVer":"5.0")", true, 5, {"Connected to server with version -1.-1"}},
        {R"("NetProtVer":"5.0","SvrVer":"15.2.1")", true, 5, {"Connected to server with version 15.2.1"}},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_unique<RecordingProxy>();
        const std::string name = fresh->getName() + ": ";
        log.clear();
        const std::string json = R"({"type":100,)" + c.fields + R"(,"Paused":0,"ClntID":"srv"})";
        EXPECT_EQ(fresh->checkVersions(OrvMessage(json)), c.result) << c.fields;
        EXPECT_EQ(fresh->parameters().messageFormatVersion, c.format) << c.fields;
        for (std::string line : c.lines) {
            if (line.rfind(prefix, 0) == 0) line = name + line.substr(prefix.size());
            EXPECT_TRUE(log.has(line)) << c.fields << ": " << line << "\n" << log.text();
        }
        // An incompatible server's identity is not taken.
        EXPECT_EQ(fresh->clientId(), c.result ? "srv" : "") << c.fields;
    }
}

TEST_F(NativeClientDispatcher, TheServersClientIdIsTakenOnlyWhenItCanGoIntoAPath) {
    struct Case {
        std::string id;
        bool taken;
    };
    for (const Case& c : {Case{"abc/def", true}, Case{"", false}, Case{std::string(300, 'a'), false},
                          Case{"a\nb", false}, Case{"..", false}}) {
        auto fresh = std::make_unique<RecordingProxy>();
        OrvMessage message(100);
        message.setString("NetProtVer", "5.0");
        message.setString("SvrVer", "16.0.0");
        message.setInteger("Paused", 0);
        message.setString("ClntID", c.id);
        ASSERT_TRUE(fresh->checkVersions(message));
        EXPECT_EQ(fresh->clientId(), c.taken ? c.id : "") << c.id;
    }
}

TEST_F(NativeClientDispatcher, PausedThatIsNoNumberStopsBeforeTheIdentity) {
    EXPECT_FALSE(proxy->checkVersions(
        OrvMessage(R"({"type":100,"NetProtVer":"5.0","SvrVer":"16.0.0","Paused":"yes","ClntID":"srv"})")));
    EXPECT_TRUE(log.has("EE", "Retrieved invalid value for Paused (ORV_SVR_VIDEO_PAUSED)"));
    EXPECT_EQ(proxy->clientId(), "");
}

TEST_F(NativeClientDispatcher, VideoSetupCreatesOneSessionPerValidScreen) {
    EXPECT_TRUE(proxy->dispatch(R"({"type":12,"session":0})", PAGE));
    NativeClientSession* session = proxy->getSession(0);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(waitUntil([&] { return session->setupsTaken() == 1; }));
    EXPECT_FALSE(proxy->dispatch(R"({"type":12,"session":0})", SERVER));
    EXPECT_TRUE(log.has("EE", prefix + "Session already initialized 0"));
    for (int id : {1, 32, -1}) {
        EXPECT_FALSE(proxy->dispatch("{\"type\":12,\"session\":" + std::to_string(id) + "}", PAGE));
        EXPECT_TRUE(log.has("EE", "Too many sessions allocated, current request: " + std::to_string(id)));
    }
    EXPECT_FALSE(proxy->dispatch(R"({"type":122,"session":3})", SERVER));
    EXPECT_TRUE(log.has("DD", prefix + "Couldn't find session 3"));
    EXPECT_FALSE(proxy->dispatch(R"({"type":12})", PAGE));
    EXPECT_TRUE(log.has("CC", prefix + "Session id missing: {\"type\":12}"));
}

TEST_F(NativeClientDispatcher, ClipboardTextReachesTheLocalClipboardButNoLogLine) {
    test::DisplayTurn turn;  // the X selections are shared with other test programs
    const std::string secret = "pass\xC3\xA9word";
    setLocalClipboard("");
    EXPECT_TRUE(proxy->dispatch(R"({"type":206,"SvrCpyNum":1,"SvrCpyTotal":2,"SvrCpyData":"pass"})", SERVER));
    EXPECT_TRUE(proxy->dispatch(R"({"type":206,"SvrCpyNum":2,"SvrCpyTotal":2,"SvrCpyData":"\u00e9word"})", SERVER));
    EXPECT_EQ(getClipboardText(), secret);
    EXPECT_TRUE(log.has("CC", "Can't get web client connection"));  // the acknowledgement had no page to go to
    EXPECT_FALSE(log.contains("pass")) << log.text();
    EXPECT_FALSE(log.contains("word")) << log.text();

    // Out of order: dropped, the clipboard stays.
    EXPECT_FALSE(proxy->dispatch(R"({"type":206,"SvrCpyNum":2,"SvrCpyTotal":2,"SvrCpyData":"x"})", SERVER));
    EXPECT_TRUE(log.has("DD", prefix + "Error parsing copy data message"));
    EXPECT_EQ(getClipboardText(), secret);

    // Copy switched off by the server's feature bits.
    ASSERT_TRUE(proxy->dispatch(R"({"type":101,"SvrPFeatures":512})", SERVER));
    EXPECT_FALSE(proxy->dispatch(R"({"type":206,"SvrCpyNum":1,"SvrCpyTotal":1,"SvrCpyData":"y"})", SERVER));
    EXPECT_TRUE(log.has("Copy disabled, ignoring received buffer"));
    EXPECT_EQ(getClipboardText(), secret);
}

TEST_F(NativeClientDispatcher, ThePagesPasteRequestNeedsThePasteRight) {
    test::DisplayTurn turn;  // the X selections are shared with other test programs
    setLocalClipboard("local text");
    EXPECT_TRUE(proxy->dispatch(R"({"type":5002})", PAGE));
    ASSERT_TRUE(waitUntil([&] { return proxy->sent().size() == 1; }));
    EXPECT_EQ(OrvMessage(proxy->sent()[0]).getString("SvrPstData"), "local text");

    ASSERT_TRUE(proxy->dispatch(R"({"type":101,"SvrPFeatures":1024})", SERVER));  // copy only
    EXPECT_FALSE(proxy->dispatch(R"({"type":5002})", PAGE));
    EXPECT_EQ(proxy->sent().size(), 1u);
    // The job's last line comes after its last fragment; the logger must outlive it.
    EXPECT_TRUE(waitUntil([&] { return log.contains("Job on delete list: SendPasteData"); }));
}

TEST_F(NativeClientDispatcher, AutoSyncSwitchStartsTheWatcherOnceAndGoesToTheServer) {
    stopClipboardMonitor();
    EXPECT_TRUE(proxy->dispatch(R"({"type":5000,"NCAutoSync":1})", PAGE));
    EXPECT_TRUE(isClipboardMonitorRunning());
    EXPECT_TRUE(proxy->dispatch(R"({"type":5000,"NCAutoSync":1})", PAGE));
    EXPECT_EQ(log.count("Actived ClipBoard AutoSync"), 1);
    EXPECT_TRUE(proxy->dispatch(R"({"type":5000,"NCAutoSync":2})", PAGE));
    EXPECT_FALSE(isClipboardMonitorRunning());
    EXPECT_EQ(proxy->sent().size(), 3u);
    EXPECT_FALSE(proxy->dispatch(R"({"type":5000})", PAGE));
    EXPECT_TRUE(log.has("DD", prefix + "Error parsing auto-sync message"));
    EXPECT_EQ(proxy->sent().size(), 3u);
}

TEST_F(NativeClientDispatcher, TunnelCommandsAreCheckedBeforeAnyTunnelIsTouched) {
    struct Case {
        std::string json;
        std::string line;
    };
    const std::vector<Case> cases = {
        {R"({"type":300,"TunnelId":"t","TunnelCmd":1})", prefix + "Tunnel not connected"},
        {R"({"type":300,"TunnelId":"t","TunnelCmd":2})", prefix + "Retrieved invalid value 2 for TunnelCmd (ORV_TUN_CMD)"},
        {R"({"type":300,"TunnelId":"t","TunnelCmd":-1})",
         prefix + "Retrieved invalid value -1 for TunnelCmd (ORV_TUN_CMD)"},
        {R"({"type":300,"TunnelCmd":0})", prefix + "ORV_TUN_ID value missing, {\"TunnelCmd\":\"(number)\",\"type\":300}"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(proxy->dispatch(c.json, SERVER)) << c.json;
        EXPECT_TRUE(log.has(c.line)) << c.json << "\n" << log.text();
    }
    EXPECT_FALSE(proxy->setupTunnel(2, "t", 1, 1));
    EXPECT_TRUE(log.has("EE", prefix + "Retrieved invalid value 2 for TunnelSetupType (ORV_TUN_TYPE)"));
    EXPECT_FALSE(proxy->hasTunnel());
}

TEST_F(NativeClientDispatcher, ResyncAsksTheServerForThatScreen) {
    EXPECT_TRUE(proxy->sendResync(2));
    ASSERT_EQ(proxy->sent().size(), 1u);
    OrvMessage resync(proxy->sent()[0]);
    EXPECT_EQ(resync.getType(), 30);
    EXPECT_EQ(resync.getInt("session"), 2);
}

TEST_F(NativeClientDispatcher, TextsForThePageOverEightMebibytesAreRefused) {
    EXPECT_FALSE(proxy->updateWebClient(std::string(MAX_MESSAGE_BYTES + 1, 'a'), false));
    EXPECT_TRUE(log.matching("Message too long for the web client (8388609 bytes)").size() == 1);
}

}  // namespace
}  // namespace orv
