// The control sender thread over a real WebSocket: order, refusals, the end
// after a failed send, and senders racing the sender's finish.
#include "client/NativeClient/server/NativeClientSenderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::waitUntil;

class Owner : public OrvEventThread {
public:
    Owner() : OrvEventThread(false) { setName("Session 5"); }
    void threadLoop() override {}
    size_t waiting() const { return queueLength(); }
    BaseEvent* take() { return waitUntil([this] { return queueLength() > 0; }) ? waitForEvent() : nullptr; }
};

class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), false, false,
                                                "test");
        server = peer.accept();
        ASSERT_TRUE(server);
        ASSERT_TRUE(sender.addSocket(client.get()));
    }
    std::string nextText() { return server->receive(5000).payload; }

    // Outlives the sender, whose thread writes lines until it is joined.
    test::CapturingLogger log{"debug"};
    test::WebSocketTestPeer peer;
    std::unique_ptr<OrvWebSocket> client;
    std::shared_ptr<test::PeerConnection> server;
    Owner owner;
    NativeClientSenderThread sender{&owner};
};

TEST_F(SenderTest, SendsInPostingOrderAndLogsNoText) {
    EXPECT_EQ(sender.getName(), "Session 5 (Send)");
    EXPECT_FALSE(sender.addSocket(client.get())) << "one socket per sender";
    // Queued before the start, then more while it runs: all in order.
    ASSERT_TRUE(sender.queueMessage("{\"type\":105,\"SvrPstData\":\"secret clip\"}", "Paste client clipboard", true));
    sender.start(-1);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(sender.queueMessage("{\"n\":" + std::to_string(i) + "}", "n", false));
    EXPECT_EQ(nextText(), "{\"type\":105,\"SvrPstData\":\"secret clip\"}");
    for (int i = 0; i < 50; ++i) EXPECT_EQ(nextText(), "{\"n\":" + std::to_string(i) + "}");
    EXPECT_TRUE(log.waitFor("Session 5 (Send): Send (39 bytes); \"Paste client clipboard\" successfully"));
    EXPECT_FALSE(log.contains("secret clip"));
    sender.finish();
    EXPECT_TRUE(log.has("Session 5 (Send): Received termination request"));
    EXPECT_FALSE(sender.queueMessage("{}", "late", false)) << "nothing is queued behind a finished sender";
}

TEST_F(SenderTest, TextsOverEightMiBAreRefusedNotCut) {
    sender.start(-1);
    const std::string huge(NativeClientSenderThread::MAX_MESSAGE_SIZE + 1, 'x');
    EXPECT_FALSE(sender.queueMessage(huge, "Paste client clipboard", true));
    EXPECT_FALSE(log.matching("Refused to send \"Paste client clipboard\": 8388609 bytes").empty());
    const std::string largest(NativeClientSenderThread::MAX_MESSAGE_SIZE, 'y');
    ASSERT_TRUE(sender.queueMessage(largest, "largest", false));
    EXPECT_EQ(nextText().size(), largest.size());
}

TEST_F(SenderTest, FailedSendEndsTheSenderWithOneSocketFailEvent) {
    sender.start(-1);
    client->close(true);
    ASSERT_TRUE(sender.queueMessage("{\"type\":30}", "Send resync", true));
    BaseEvent* event = owner.take();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->type(), EVENT_SOCKET_FAILED);
    auto* failed = dynamic_cast<NativeClientSocketFailEvent*>(event);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "Failed to send \"Send resync\"");
    EXPECT_EQ(failed->screenId, -1);
    event->release();
    EXPECT_TRUE(log.has("CC", "Session 5 (Send): Failed to send \"Send resync\""));
    EXPECT_TRUE(waitUntil([&] { return !sender.isRunning(); }));
    EXPECT_FALSE(sender.queueMessage("{}", "after", false));
    EXPECT_EQ(owner.waiting(), 0u) << "one event for the failure";
}

TEST_F(SenderTest, SendersRacingTheFinishNeverQueueBehindIt) {
    sender.start(-1);
    std::atomic<bool> go{true};
    std::atomic<bool> finished{false};
    std::atomic<int> accepted{0};
    std::atomic<int> acceptedAfterFinish{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            while (go.load()) {
                const bool after = finished.load();
                if (sender.queueMessage("{\"type\":2}", "Key", false)) {
                    ++accepted;
                    if (after) ++acceptedAfterFinish;
                }
            }
        });
    ASSERT_TRUE(waitUntil([&] { return accepted.load() > 100; }));
    sender.finish();
    finished = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the senders keep trying
    go = false;
    for (auto& t : senders) t.join();
    EXPECT_EQ(acceptedAfterFinish.load(), 0) << "no message is taken once the sender is finished";
}

}  // namespace
}  // namespace orv
