// The clipboard under a real X server (the test run's Xvfb), with a second X
// client of the suite (X11ClipboardPeer) that owns and reads the selections,
// and a server connection that records what it would send to the server.
#include "client/NativeClient/clipboard/NativeClientClipboard.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvWebSocket.h"
#include "common/net/OrvMessage.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"
#include "support/X11ClipboardPeer.h"
#include "support/X11DisplayTurn.h"

namespace orv {
namespace {

using test::waitUntil;
using test::DisplayTurn;
using test::X11ClipboardPeer;

const std::string kUtf8Text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC";

std::string bigText(std::size_t n) {
    std::string text;
    while (text.size() < n) text += "line " + std::to_string(text.size()) + " \xC3\xA9\xE2\x82\xAC\n";
    text.resize(n);
    return text;
}

// A connection that is always connected and keeps what the paste queues for
// the server; the paste itself is the real one.
class RecordingProxy : public NativeClientServerProxy {
public:
    explicit RecordingProxy(const std::string& url) : NativeClientServerProxy(url) {}
    ~RecordingProxy() override {
        if (beforeDestruction) beforeDestruction();
        if (wasStarted()) triggerLoop();
        destroyed = true;
    }
    static std::atomic<bool> destroyed;
    bool connect(std::unique_ptr<OrvWebSocket>&, const std::string&, const std::string&) override { return true; }
    bool sendToServer(const std::string& message, const std::string&, bool) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(message);
        return true;
    }
    void threadLoop() override {
        while (isRunning()) {
            BaseEvent* event = waitForEvent();
            if (event != nullptr) event->release();
        }
    }
    /// The texts of the pastes whose last fragment was queued, in order.
    std::vector<std::string> pastes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> result;
        std::string current;
        for (const std::string& text : sent_) {
            OrvMessage message(text);
            current += message.getString(ORV_SVR_PASTE_DATA);
            if (message.getInt(ORV_SVR_PASTE_FRAG_NUM) == message.getInt(ORV_SVR_PASTE_FRAG_TOTAL)) {
                result.push_back(current);
                current.clear();
            }
        }
        return result;
    }
    std::function<void()> beforeDestruction;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
};

std::atomic<bool> RecordingProxy::destroyed{false};

bool haveDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(peer.ok());
    }
    void TearDown() override {
        stopClipboardMonitor();
        if (proxy.load() != nullptr) disconnect();
    }

    // Ends the connection the way the central thread does: on its own thread,
    // under its proxy lock.
    void disconnect() {
        client->postEvent(new NativeClientServerSessionFinishedEvent("", proxy.load()->getName()));
        ASSERT_TRUE(waitUntil([&] { return RecordingProxy::destroyed.load(); }));
        // The central thread writes its end line after the proxy is gone; the
        // program must not end (and take the loggers with it) before that.
        ASSERT_TRUE(waitUntil([&] {
            for (const std::string& line : log.matching("NativeClient: "))
                if (line.find("erminated") != std::string::npos) return true;
            return false;
        }));
        proxy = nullptr;
    }

    DisplayTurn turn;

    // Makes the central event thread's connection a recording one with every
    // switch set so that local changes may go out.
    void connect() {
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        client = NativeClient::instance();
        static std::once_flag started;
        std::call_once(started, [this] { client->start(0); });
        client->setServerProxyFactory([this](const std::string& url) -> std::unique_ptr<NativeClientServerProxy> {
            auto created = std::make_unique<RecordingProxy>(url);
            proxy = created.get();
            return created;
        });
        proxy = nullptr;
        RecordingProxy::destroyed = false;
        client->postEvent(new NativeClientWebSocketEvent(nullptr, "C1", ""));
        ASSERT_TRUE(waitUntil([&] { return proxy.load() != nullptr && proxy.load()->isRunning(); }));
        ServerParameters& p = proxy.load()->parameters();
        p.pasteFragmentSize = 100000;
        p.pasteBandwidth = 100000000;
        p.pasteTotalSize = 8 * 1024 * 1024;
        p.monitoringActive = true;
        p.pasteEnabled = true;
        p.serverAutoSync = true;
        p.clientAutoSync = true;
        p.hasKbmControl = true;
    }

    // One logger for the whole program, never destroyed: paste jobs and the
    // watcher may still write a line after a test has ended.
    static test::CapturingLogger& sharedLog() {
        static test::CapturingLogger* const logger = new test::CapturingLogger("debug");
        return *logger;
    }
    test::CapturingLogger& log = sharedLog();
    X11ClipboardPeer peer;
    NativeClient* client = nullptr;
    std::atomic<RecordingProxy*> proxy{nullptr};
};

TEST_F(ClipboardTest, ServerTextBecomesClipboardAndPrimarySelection) {
    for (const std::string& text : {kUtf8Text, std::string(), bigText(3 * 1024 * 1024 + 3)}) {
        setLocalClipboard(text);
        EXPECT_EQ(peer.read("CLIPBOARD"), text) << text.size();
        EXPECT_EQ(peer.read("PRIMARY"), text) << text.size();
        EXPECT_TRUE(getClipboardText() == text) << text.size();
    }
    // Never the text in the log.
    EXPECT_FALSE(log.contains("Gr\xC3\xBC"));
}

TEST_F(ClipboardTest, LocalTextIsReadWholeAsUtf8) {
    for (const std::string& text : {kUtf8Text, bigText(2 * 1024 * 1024 + 1)}) {
        peer.own("CLIPBOARD", text);
        EXPECT_TRUE(getClipboardText() == text) << text.size();
    }
}

TEST_F(ClipboardTest, ServerTextAboveTheCapIsRefusedWithALine) {
    setLocalClipboard("kept");
    setLocalClipboard(std::string(MAX_CLIPBOARD_BYTES + 1, 'x'));
    EXPECT_TRUE(log.contains("bytes from the server is above 16777216, not set"));
    EXPECT_EQ(peer.read("CLIPBOARD"), "kept");
}

TEST_F(ClipboardTest, StartAndStopAreIdempotent) {
    for (int round = 0; round < 2; ++round) {
        log.clear();
        startClipboardMonitor();
        startClipboardMonitor();
        EXPECT_TRUE(isClipboardMonitorRunning());
        stopClipboardMonitor();
        stopClipboardMonitor();
        EXPECT_FALSE(isClipboardMonitorRunning());
        EXPECT_EQ(log.count("ClipboardMonitor: Starting"), 1);
        EXPECT_EQ(log.count("ClipboardMonitor: Stopping instance"), 1);
    }
}

TEST_F(ClipboardTest, LocalChangesReachTheServerAsPasteFragments) {
    connect();
    proxy.load()->parameters().pasteFragmentSize = 1000;  // several fragments per text
    startClipboardMonitor();
    const std::string large = bigText(5000);
    peer.own("CLIPBOARD", kUtf8Text);
    ASSERT_TRUE(waitUntil([&] { return proxy.load()->pastes().size() == 1; }));
    peer.own("CLIPBOARD", large);
    ASSERT_TRUE(waitUntil([&] { return proxy.load()->pastes().size() == 2; }));
    EXPECT_EQ(proxy.load()->pastes(), (std::vector<std::string>{kUtf8Text, large}));
    EXPECT_FALSE(log.contains("Gr\xC3\xBC"));
}

TEST_F(ClipboardTest, EachSwitchThatIsOffKeepsLocalChangesHome) {
    connect();
    startClipboardMonitor();
    std::atomic<bool> ServerParameters::*switches[] = {
        &ServerParameters::monitoringActive, &ServerParameters::pasteEnabled, &ServerParameters::serverAutoSync,
        &ServerParameters::clientAutoSync, &ServerParameters::hasKbmControl};
    int round = 0;
    for (auto flag : switches) {
        SCOPED_TRACE(round);
        ServerParameters& p = proxy.load()->parameters();
        (p.*flag) = false;
        const int before = log.count("Clipboard sync is off, local clipboard change not sent");
        peer.own("CLIPBOARD", "held back " + std::to_string(round));
        ASSERT_TRUE(log.waitFor("Clipboard sync is off, local clipboard change not sent", before + 1));
        (p.*flag) = true;
        peer.own("CLIPBOARD", "let through " + std::to_string(round));
        ASSERT_TRUE(waitUntil([&] { return static_cast<int>(proxy.load()->pastes().size()) == round + 1; }));
        EXPECT_EQ(proxy.load()->pastes().back(), "let through " + std::to_string(round));
        ++round;
    }
}

TEST_F(ClipboardTest, ATextAboveThePasteLimitIsRefusedWithALine) {
    connect();
    proxy.load()->parameters().pasteTotalSize = 10;
    startClipboardMonitor();
    peer.own("CLIPBOARD", "eleven byte");
    ASSERT_TRUE(waitUntil([&] { return log.contains("above the server's paste limit of 10 bytes, not sent"); }));
    peer.own("CLIPBOARD", "ten bytes!");
    ASSERT_TRUE(waitUntil([&] { return proxy.load()->pastes().size() == 1; }));
    EXPECT_EQ(proxy.load()->pastes().front(), "ten bytes!");
}

TEST_F(ClipboardTest, TheServersOwnTextIsNotSentBack) {
    connect();
    startClipboardMonitor();
    setLocalClipboard("from the server");
    ASSERT_TRUE(log.waitFor("Skipping the clipboard change of the client itself"));
    setLocalClipboard("again from the server");
    ASSERT_TRUE(log.waitFor("Skipping the clipboard change of the client itself", 2));
    peer.own("CLIPBOARD", "typed locally");
    ASSERT_TRUE(waitUntil([&] { return proxy.load()->pastes().size() == 1; }));
    EXPECT_EQ(proxy.load()->pastes(), std::vector<std::string>{"typed locally"});
    // The watcher still reads the selection the server's text sits in.
    EXPECT_EQ(peer.read("PRIMARY"), "again from the server");
}

TEST_F(ClipboardTest, ConnectionShutdownDoesNotWaitForAHandOverThatWaitsForIt) {
    connect();
    startClipboardMonitor();
    // The connection goes away (under the central thread's proxy lock) while
    // the watcher has just read a change and wants that lock to hand it over.
    proxy.load()->beforeDestruction = [this] {
        const int served = peer.requestsServed();
        peer.own("CLIPBOARD", "changed during shutdown");
        waitUntil([&] { return peer.requestsServed() > served; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopClipboardMonitor();
    };
    disconnect();
    EXPECT_FALSE(isClipboardMonitorRunning());
    EXPECT_TRUE(log.contains("ClipboardMonitor: Stopping instance"));
}

}  // namespace
}  // namespace orv
