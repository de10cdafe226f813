// The control and video receive threads over real WebSockets: what reaches
// the owner, how closes, stops and time-outs end (or do not end) the loop,
// and the edges of the 8 MiB buffer.
#include "client/NativeClient/server/NativeClientCtrlReceiveThread.h"
#include "client/NativeClient/server/NativeClientVideoReceiveThread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvEventThread.h"
#include "common/core/OrvMutex.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/ConfigTestLayers.h"
#include "support/H264TestStream.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::waitUntil;

// An event thread that is never started: the test takes what was posted.
class Inbox : public OrvEventThread {
public:
    explicit Inbox(const std::string& name) : OrvEventThread(false) { setName(name); }
    void threadLoop() override {}
    size_t waiting() const { return queueLength(); }
    // The next event (the caller releases it); waits until one is there.
    BaseEvent* take() {
        if (!waitUntil([this] { return queueLength() > 0; })) return nullptr;
        return waitForEvent();
    }
};

// A screen session as the video receive thread sees it.
class FakeSession : public NativeClientVideoReceiverOwner {
public:
    Inbox thread{"Session 0"};
    Inbox decoder{"Decoder"};
    OrvMutex lock;
    bool hasDecoder = true;
    OrvEventThread& receiverOwnerThread() override { return thread; }
    OrvMutex& decoderLock() override { return lock; }
    OrvEventThread* decoderThread() override { return hasDecoder ? &decoder : nullptr; }
    int receiverScreenId() const override { return 3; }
};

class ReceiveThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::clientLayers();
        // Short time-outs, so that silence and stops take a fraction of a second.
        ASSERT_TRUE(test::writeWholeFile(dir.file("timeouts.xml"),
                                         "<config><Client>"
                                         "<Control><InitialTimeout>150</InitialTimeout><Timeout>100</Timeout></Control>"
                                         "<Video><InitialTimeout>150</InitialTimeout><Timeout>100</Timeout></Video>"
                                         "</Client></config>"));
        layer = std::make_unique<test::ConfigFileLayer>(dir.file("timeouts.xml"));
        client = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), false, false,
                                                "test");
        server = peer.accept();
        ASSERT_TRUE(server);
    }

    test::TempDir dir;
    std::unique_ptr<test::ConfigFileLayer> layer;
    test::WebSocketTestPeer peer;
    std::unique_ptr<OrvWebSocket> client;
    std::shared_ptr<test::PeerConnection> server;
};

// The code of an event and, for a finished screen, its reason and screen id.
struct Seen {
    int code = -1;
    std::string reason;
    int screenId = 0;
};

Seen look(BaseEvent* event) {
    Seen seen;
    if (event == nullptr) return seen;
    seen.code = event->type();
    if (auto* finished = dynamic_cast<NativeClientScreenSessionFinishedEvent*>(event)) {
        seen.reason = finished->reason;
        seen.screenId = finished->screenId;
    }
    event->release();
    return seen;
}

TEST_F(ReceiveThreadTest, ControlMessagesReachTheOwnerParsedAndTheStopStillEnds) {
    Inbox owner("Session 7");
    test::CapturingLogger log("trace");
    NativeClientCtrlReceiveThread receiver(&owner, " (SvrCtrl)");
    EXPECT_EQ(receiver.getName(), "Session 7 (SvrCtrl)");
    ASSERT_TRUE(receiver.setSocket(client.get()));
    EXPECT_FALSE(receiver.setSocket(client.get())) << "the first socket stays";
    EXPECT_FALSE(receiver.setSocket(static_cast<OrvWebSocket*>(nullptr)));
    receiver.start(-1);

    server->send("{\"type\":100}", 0x81);
    server->send("not json", 0x81);
    server->send("ping", 0x89);  // answered by the socket, no message
    BaseEvent* first = owner.take();
    ASSERT_NE(first, nullptr);
    auto* message = dynamic_cast<NativeClientJSONDataFrameEvent*>(first);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->messageName, "Received");
    EXPECT_TRUE(message->message.valid);
    EXPECT_EQ(message->message.getType(), 100);
    first->release();
    BaseEvent* second = owner.take();
    auto* invalid = dynamic_cast<NativeClientJSONDataFrameEvent*>(second);
    ASSERT_NE(invalid, nullptr);
    EXPECT_FALSE(invalid->message.valid) << "a text that is no JSON still arrives, marked invalid";
    second->release();

    // Silence: each time-out is a trace line and the loop goes on.
    EXPECT_TRUE(log.waitFor("Session 7 (SvrCtrl): Timeout", 2, 3000)) << log.text();
    receiver.stopReceiver();
    Seen end = look(owner.take());
    EXPECT_EQ(end.code, EVENT_SCREEN_SESSION_FINISHED);
    EXPECT_EQ(end.screenId, -1);
    EXPECT_EQ(end.reason, "");
    EXPECT_EQ(owner.getState(), OrvThread::THREAD_NEW) << "a stop by the owner does not stop the owner";
    EXPECT_TRUE(log.matching("EE").empty());
    EXPECT_FALSE(log.contains("Control connection closed"));
    // The first message switched to the running time-out, once.
    EXPECT_EQ(log.matching("Setting receive timeout 0s, 150000us").size(), 1u);
    EXPECT_EQ(log.matching("Setting receive timeout 0s, 100000us").size(), 1u);
}

TEST_F(ReceiveThreadTest, PeerCloseStopsTheOwnerAndPostsTheEnd) {
    Inbox owner("Session 8");
    test::CapturingLogger log("debug");
    NativeClientCtrlReceiveThread receiver(&owner, " (WebClCtrl)");
    ASSERT_TRUE(receiver.setSocket(client.get()));
    receiver.start(-1);
    server->sendClose(1000);
    Seen end = look(owner.take());
    EXPECT_EQ(end.code, EVENT_SCREEN_SESSION_FINISHED);
    EXPECT_EQ(end.screenId, -1);
    EXPECT_EQ(owner.getState(), OrvThread::THREAD_STOP_REQUESTED);
    EXPECT_TRUE(log.has("Session 8 (WebClCtrl): Control connection closed, (" + client->name() + ")"));
    EXPECT_TRUE(waitUntil([&] { return (receiver.getState() & OrvThread::THREAD_RUNNING) == 0; }));
}

TEST_F(ReceiveThreadTest, BufferEdge) {
    // The largest message that fits arrives whole with its zero byte; one byte
    // more is refused and ends the loop with an error line.
    Inbox owner("Session 9");
    test::CapturingLogger log("debug");
    NativeClientCtrlReceiveThread receiver(&owner, " (SvrCtrl)");
    ASSERT_TRUE(receiver.setSocket(client.get()));
    receiver.start(-1);
    const int largest = NativeClientBaseReceiveThread::RECEIVE_BUFFER_SIZE - 1;
    const std::string head = "{\"type\":1,\"p\":\"";
    std::string text = head + std::string(static_cast<size_t>(largest) - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), static_cast<size_t>(largest));
    server->send(text, 0x81);
    BaseEvent* event = owner.take();
    auto* message = dynamic_cast<NativeClientJSONDataFrameEvent*>(event);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->message.valid);
    EXPECT_EQ(message->message.getString("p").size(), text.size() - head.size() - 2);
    event->release();

    // The client stops reading after the refused header, so the peer's send
    // may block: it runs on a thread of its own until the socket goes.
    std::thread oversize([&] {
        try {
            server->send(text + " ", 0x81);
        } catch (const Poco::Exception&) {
        }
    });
    Seen end = look(owner.take());
    EXPECT_EQ(end.code, EVENT_SCREEN_SESSION_FINISHED);
    EXPECT_FALSE(log.matching("Session 9 (SvrCtrl): caught exception on socket").empty()) << log.text();
    receiver.stopReceiver();
    client->close(true);
    server->dropTcp(true);
    oversize.join();
}

TEST_F(ReceiveThreadTest, VideoAccessUnitsMoveToTheDecoderUnchanged) {
    FakeSession session;
    NativeClientVideoReceiveThread receiver(&session);
    EXPECT_EQ(receiver.getName(), "Session 0 (Video-Revr)");
    ASSERT_TRUE(receiver.setSocket(client.get()));
    receiver.start(-1);
    const test::H264TestStream stream = test::makeH264TestStream(64, 48, 4);
    for (const auto& unit : stream.accessUnits)
        server->send(std::string(reinterpret_cast<const char*>(unit.data()), unit.size()), 0x82);
    for (const auto& unit : stream.accessUnits) {
        BaseEvent* event = session.decoder.take();
        auto* frame = dynamic_cast<NativeClientVideoFrameEvent*>(event);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->length, static_cast<int>(unit.size()));
        EXPECT_EQ(std::vector<uint8_t>(frame->buffer.get(), frame->buffer.get() + frame->length), unit);
        event->release();
    }
    receiver.stopReceiver();
    Seen end = look(session.thread.take());
    EXPECT_EQ(end.reason, "VideoReceiver failed");
    EXPECT_EQ(end.screenId, 3);
}

TEST_F(ReceiveThreadTest, VideoWithoutDecoderIsDroppedAndACloseStopsTheSession) {
    FakeSession session;
    session.hasDecoder = false;
    NativeClientVideoReceiveThread receiver(&session);
    ASSERT_TRUE(receiver.setSocket(client.get()));
    receiver.start(-1);
    server->send("unit-1", 0x82);
    server->send("unit-2", 0x82);
    server->sendClose(1000);
    Seen end = look(session.thread.take());
    EXPECT_EQ(end.code, EVENT_SCREEN_SESSION_FINISHED);
    EXPECT_EQ(end.reason, "VideoReceiver failed");
    EXPECT_EQ(session.thread.getState(), OrvThread::THREAD_STOP_REQUESTED);
    EXPECT_EQ(session.decoder.waiting(), 0u);
}

}  // namespace
}  // namespace orv
