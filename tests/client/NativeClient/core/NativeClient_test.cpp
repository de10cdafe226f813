#include "client/NativeClient/core/NativeClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Event.h>

#include "client/NativeClient/core/ClientInitialization.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::PeerConnection;
using test::waitUntil;
using test::WebSocketTestPeer;

// What the central event thread did with its proxies, in order.
struct ProxyRecord {
    std::string serverAddress;
    std::string clientId;
    std::string pathPrefix;
    bool started = false;
    bool destroyed = false;
    std::vector<int> closedScreens;
    std::vector<std::string> sentMessages;
    std::vector<std::string> sentLabels;
    std::vector<std::string> pastes;
};

class Recorder {
public:
    void note(const std::string& line, const std::string& proxy, const std::function<void(ProxyRecord&)>& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        journal_.push_back(line + " " + proxy);
        if (change) change(records_[proxy]);
    }
    std::vector<std::string> journal() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return journal_;
    }
    ProxyRecord record(const std::string& proxy) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = records_.find(proxy);
        return it == records_.end() ? ProxyRecord() : it->second;
    }
    // Names of the proxies made so far, in order.
    std::vector<std::string> proxies() const {
        std::vector<std::string> names;
        for (const std::string& line : journal())
            if (line.rfind("create ", 0) == 0) names.push_back(line.substr(7));
        return names;
    }
    int count(const std::string& what) const {
        int n = 0;
        for (const std::string& line : journal())
            if (line.rfind(what + " ", 0) == 0) ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> journal_;
    std::map<std::string, ProxyRecord> records_;
};

// A proxy whose connection always succeeds (or fails, as the test says) and
// that records every call.
class FakeProxy : public NativeClientServerProxy {
public:
    FakeProxy(const std::string& serverAddress, std::shared_ptr<Recorder> recorder, bool connects,
              std::function<void()> duringConnect)
        : NativeClientServerProxy(serverAddress),
          recorder_(std::move(recorder)),
          connects_(connects),
          duringConnect_(std::move(duringConnect)) {
        recorder_->note("create", getName(), [&](ProxyRecord& r) { r.serverAddress = serverAddress; });
    }
    ~FakeProxy() override {
        if (wasStarted()) triggerLoop();
        recorder_->note("destroy", getName(), [](ProxyRecord& r) { r.destroyed = true; });
    }

    bool connect(std::unique_ptr<OrvWebSocket>& bridgeSocket, const std::string& clientId,
                 const std::string& pathPrefix) override {
        recorder_->note("connect", getName(), [&](ProxyRecord& r) {
            r.clientId = clientId;
            r.pathPrefix = pathPrefix;
        });
        if (duringConnect_) duringConnect_();
        if (!connects_) return false;
        socket_ = std::move(bridgeSocket);
        return true;
    }
    bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) override {
        recorder_->note("send", getName(), [&](ProxyRecord& r) {
            r.sentMessages.push_back(message);
            r.sentLabels.push_back(label + (logOnSuccess ? " logged" : ""));
        });
        return true;
    }
    bool pasteToServer(const std::string& text) override {
        recorder_->note("paste", getName(), [&](ProxyRecord& r) { r.pastes.push_back(text); });
        return true;
    }
    void threadLoop() override {
        recorder_->note("start", getName(), [](ProxyRecord& r) { r.started = true; });
        while (isRunning()) {
            BaseEvent* event = waitForEvent();
            if (event == nullptr) continue;
            if (event->type() == EVENT_SCREEN_CLOSED) {
                const int screen = static_cast<NativeClientScreenClosedEvent*>(event)->screenId;
                recorder_->note("closed", getName(), [&](ProxyRecord& r) { r.closedScreens.push_back(screen); });
            }
            event->release();
        }
    }

private:
    std::shared_ptr<Recorder> recorder_;
    const bool connects_;
    std::function<void()> duringConnect_;
    std::unique_ptr<OrvWebSocket> socket_;
};

class NativeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        client = std::make_unique<NativeClient>();
        client->setServerProxyFactory([this](const std::string& serverUrl) -> std::unique_ptr<NativeClientServerProxy> {
            return std::make_unique<FakeProxy>(serverUrl, recorder, connects.load(), duringConnect);
        });
    }
    void TearDown() override { client.reset(); }

    void connectPage(const std::string& clientId, const std::string& pathPrefix = "") {
        const int before = recorder->count("start");
        client->postEvent(new NativeClientWebSocketEvent(nullptr, clientId, pathPrefix));
        ASSERT_TRUE(waitUntil([&] { return recorder->count("start") == before + 1; }));
    }

    CapturingLogger log{"trace"};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::atomic<bool> connects{true};
    std::function<void()> duringConnect;
    std::unique_ptr<NativeClient> client;
};

TEST_F(NativeClientTest, NewPageConnectionReplacesTheProxyAndOnlyTheCurrentOneIsEndedByItsFinish) {
    client->setServerUrl("https://server.example:8443/");
    client->start(-1);
    connectPage("C1", "/app");
    connectPage("C2");
    const std::vector<std::string> proxies = recorder->proxies();
    ASSERT_EQ(proxies.size(), 2u);
    const std::string& first = proxies[0];
    const std::string& second = proxies[1];

    const ProxyRecord firstRecord = recorder->record(first);
    EXPECT_EQ(firstRecord.serverAddress, "https://server.example:8443/");
    EXPECT_EQ(firstRecord.clientId, "C1");
    EXPECT_EQ(firstRecord.pathPrefix, "/app");
    EXPECT_TRUE(firstRecord.destroyed);
    // The old connection is gone before the new one is made.
    const std::vector<std::string> expected = {"create " + first,  "connect " + first, "start " + first,
                                               "destroy " + first, "create " + second, "connect " + second,
                                               "start " + second};
    EXPECT_EQ(recorder->journal(), expected);
    EXPECT_TRUE(log.has("DD", "NativeClient: ServerProxy '" + first + "' shutdown"));

    // The replaced proxy's late finish leaves the current one running.
    client->postEvent(new NativeClientServerSessionFinishedEvent("Logout", first));
    EXPECT_TRUE(log.waitFor("NativeClient: ServerProxy '" + first + "' shutdown requested, ServerProxy '" + second +
                            "' running"));
    EXPECT_FALSE(recorder->record(second).destroyed);

    client->postEvent(new NativeClientServerSessionFinishedEvent("Logout", second));
    EXPECT_TRUE(log.waitFor("NativeClient: Session " + second + " terminated, reason \"Logout\""));
    EXPECT_TRUE(recorder->record(second).destroyed);

    client->postEvent(new NativeClientServerSessionFinishedEvent("", second));
    EXPECT_TRUE(log.waitFor("NativeClient: ServerProxy '" + second + "' shutdown requested, server already exited"));
}

TEST_F(NativeClientTest, ClosedScreenIsRelayedToTheCurrentProxyOnly) {
    client->start(-1);
    EXPECT_TRUE(client->screenClosed(4));  // no proxy: nothing to relay to
    connectPage("C1");
    EXPECT_TRUE(client->screenClosed(1));
    const std::string proxy = recorder->proxies().at(0);
    ASSERT_TRUE(waitUntil([&] { return !recorder->record(proxy).closedScreens.empty(); }));
    EXPECT_EQ(recorder->record(proxy).closedScreens, std::vector<int>{1});
}

// Counts its own destruction.
class CountedEvent : public NativeClientBaseEvent {
public:
    CountedEvent(int code, std::atomic<int>& destroyed) : NativeClientBaseEvent(code), destroyed_(destroyed) {}

protected:
    ~CountedEvent() override { destroyed_.fetch_add(1); }

private:
    std::atomic<int>& destroyed_;
};

TEST_F(NativeClientTest, ControlEventsPassAFullQueueAndOtherCodesAreReleasedUnread) {
    std::atomic<int> destroyed{0};
    const int codes[] = {0, 4, 7, 11, -1};
    int posted = 0;
    while (client->postEvent(new CountedEvent(codes[posted % 5], destroyed))) ++posted;
    ASSERT_EQ(posted, 728);
    EXPECT_EQ(destroyed.load(), 1);  // the refused one

    EXPECT_TRUE(client->postEvent(new NativeClientWebSocketEvent(nullptr, "C1", "")));
    EXPECT_TRUE(client->screenClosed(2));
    client->start(-1);
    ASSERT_TRUE(waitUntil([&] { return recorder->count("closed") == 1; }));
    const std::string proxy = recorder->proxies().at(0);
    EXPECT_EQ(recorder->record(proxy).closedScreens, std::vector<int>{2});

    ASSERT_TRUE(waitUntil([&] { return destroyed.load() == posted + 1; }));
    EXPECT_EQ(recorder->proxies().size(), 1u);  // none of the other codes touched the connection
}

TEST_F(NativeClientTest, ExitPostedToAFullQueueWhileTheLoopIsBusyStillDeletesTheProxy) {
    Poco::Event connecting;
    Poco::Event mayConnect;
    duringConnect = [&] {
        connecting.set();
        mayConnect.wait();
    };
    client->start(-1);
    client->postEvent(new NativeClientWebSocketEvent(nullptr, "C1", ""));
    connecting.wait();

    std::atomic<int> destroyed{0};
    int posted = 0;
    while (client->postEvent(new CountedEvent(EVENT_ERROR_DETECTED, destroyed))) ++posted;
    ASSERT_GT(posted, 0);

    std::thread stopper([&] { client->stopNativeClient(); });
    // The exit event is posted before the stop request is stored.
    ASSERT_TRUE(waitUntil([&] { return (client->getState() & OrvThread::THREAD_STOP_REQUESTED) != 0; }));
    mayConnect.set();
    stopper.join();

    const std::string proxy = recorder->proxies().at(0);
    EXPECT_TRUE(recorder->record(proxy).destroyed);
    EXPECT_TRUE(log.has("DD", "NativeClient: NativeClient shutdown requested"));
    EXPECT_TRUE(log.has("DD", "NativeClient: ServerProxy '" + proxy + "' shutdown"));
    EXPECT_EQ(client->getState(), OrvThread::THREAD_JOINED);
}

TEST_F(NativeClientTest, StopWithoutConnectionEndsTheThreadAndLaterEventsAreReleased) {
    WebSocketTestPeer peer;
    client->start(-1);
    client->stopNativeClient();
    EXPECT_TRUE(log.has("TT", "NativeClient: ServerProxy already terminated"));
    EXPECT_TRUE(log.has("DD", "NativeClient: Exit main loop"));
    EXPECT_EQ(client->getState(), OrvThread::THREAD_JOINED);

    auto page = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), false, false, "");
    std::shared_ptr<PeerConnection> pageEnd = peer.accept();
    ASSERT_TRUE(pageEnd);
    EXPECT_FALSE(client->postEvent(new NativeClientWebSocketEvent(std::move(page), "C1", "")));
    EXPECT_EQ(pageEnd->receive().flags, 0);  // the socket was closed, not kept
    EXPECT_FALSE(client->screenClosed(0));
    EXPECT_TRUE(recorder->proxies().empty());
}

TEST(NativeClientSeam, WithoutAServerConnectionThePageSocketIsClosedAndTheProxyDeleted) {
    CapturingLogger log("trace");
    NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    WebSocketTestPeer peer;
    NativeClient client;  // the default proxy: no server connection on this build
    client.start(-1);
    auto page = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), false, false, "");
    std::shared_ptr<PeerConnection> pageEnd = peer.accept();
    ASSERT_TRUE(pageEnd);
    client.postEvent(new NativeClientWebSocketEvent(std::move(page), "C1", ""));

    EXPECT_EQ(pageEnd->receive().opcode(), Poco::Net::WebSocket::FRAME_OP_CLOSE);
    EXPECT_TRUE(log.waitFor("Can't connect incoming request, ignoring it"));
    ASSERT_TRUE(waitUntil([&] { return !log.matching("' shutdown").empty(); }));
    const std::string line = log.matching("' shutdown").at(0);
    EXPECT_EQ(line.rfind("NativeClient: ServerProxy 'Session ", 0), 0u) << line;
    EXPECT_FALSE(client.sendKey("KeyA", "a", false, false, false, false, false));
}

TEST_F(NativeClientTest, KeyMessageCarriesTheKeyAndTheModifierBits) {
    EXPECT_FALSE(client->sendKey("Backquote", "ZenkakuHankaku", false, false, false, false, false));
    EXPECT_TRUE(log.has("DD", "Not sending key, client not connected"));

    client->start(-1);
    connectPage("C1");
    const struct {
        bool keyUp, shift, ctrl, alt, meta;
        const char* event;
        int mods;
    } cases[] = {
        {false, false, false, false, false, "keydown", 0},
        {true, false, false, false, false, "keyup", 0},
        {false, false, false, true, false, "keydown", 1},
        {false, false, true, false, false, "keydown", 2},
        {false, false, false, false, true, "keydown", 4},
        {false, true, false, false, false, "keydown", 8},
        {false, true, false, false, true, "keydown", 12},
        {true, true, true, true, true, "keyup", 15},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(client->sendKey("Backquote", "ZenkakuHankaku", c.keyUp, c.shift, c.ctrl, c.alt, c.meta));

    const ProxyRecord record = recorder->record(recorder->proxies().at(0));
    ASSERT_EQ(record.sentMessages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OrvMessage message(record.sentMessages[i]);
        ASSERT_TRUE(message.valid);
        EXPECT_EQ(message.getType(), 2);
        EXPECT_EQ(message.getString("K"), "ZenkakuHankaku");
        EXPECT_EQ(message.getInt("KU16"), 0);
        EXPECT_EQ(message.getString("C"), "Backquote");
        EXPECT_EQ(message.getString("Evt"), cases[i].event);
        EXPECT_EQ(message.getString("OS"), "Linux");
        EXPECT_EQ(message.getInt("Mods"), cases[i].mods);
        EXPECT_EQ(record.sentLabels[i], "keyEvent");  // sent without a success line
    }
}

TEST_F(NativeClientTest, ClipboardGoesToTheCurrentConnectionsPaste) {
    client->sendClipboard("lost");
    EXPECT_TRUE(log.has("DD", "Client not connected (sendClipboard)"));
    client->start(-1);
    connectPage("C1");
    client->sendClipboard("local text");
    EXPECT_TRUE(log.has("DD", "Sending local clipboard to server"));
    EXPECT_EQ(recorder->record(recorder->proxies().at(0)).pastes, std::vector<std::string>{"local text"});
}

TEST(NativeClientFeatures, FeatureWordFollowsUsbAndLosslessEncodings) {
    CapturingLogger log("trace");
    const std::vector<EncodingSpec> savedSpecs = supportedEncodingSpecs;
    const bool savedUsb = vhIntegrationEnabled.load();
    const struct {
        std::vector<EncodingSpec> specs;
        bool usb;
        const char* list;
        long long features;
    } cases[] = {
        {{}, false, "[]", 4195360},
        {{}, true, "[]", 4195488},
        {{{0, 0, 8}, {9, 0, 8}}, true, "[\"0,0,8\",\"9,0,8\"]", 4195488},
        {{{0, 0, 8}, {9, 125, 8}}, false, "[\"0,0,8\",\"9,125,8\"]", 4195361},
        {{{6, 6, 8}}, true, "[\"6,6,8\"]", 4195489},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        supportedEncodingSpecs = c.specs;
        vhIntegrationEnabled.store(c.usb);
        log.clear();
        const std::string text = NativeClient::buildFeaturesMessage();
        OrvMessage message(text);
        ASSERT_TRUE(message.valid);
        EXPECT_EQ(message.getType(), 960);
        EXPECT_EQ(message.getInt64("NativeClientFeatures"), c.features);
        EXPECT_NE(text.find(std::string("\"VConfList\":") + c.list), std::string::npos) << text;
        EXPECT_EQ(message.getString("VConf"), "0,0,8");
        EXPECT_EQ(log.has("DD", "NativeClient feature: lossless"), (c.features & 1) != 0);
        if (c.usb)
            EXPECT_TRUE(log.has("DD", "NativeClient feature: VirtualHere integration"));
        else
            EXPECT_TRUE(log.has("WW", "NativeClient feature: VirtualHere integration (disabled)"));
    }
    supportedEncodingSpecs = savedSpecs;
    vhIntegrationEnabled.store(savedUsb);
}

}  // namespace
}  // namespace orv
