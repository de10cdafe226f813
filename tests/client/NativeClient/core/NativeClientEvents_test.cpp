#include "client/NativeClient/core/NativeClientEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvEventThread.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::PeerConnection;
using test::WebSocketTestPeer;

TEST(NativeClientEvents, EachClassCarriesItsCodeAndName) {
    OrvMessage parsed(7);
    const struct {
        BaseEvent* event;
        int code;
        const char* name;
    } cases[] = {
        {new NativeClientVideoFrameEvent(nullptr, 0), 0, "VideoFrame"},
        {new NativeClientDecodedVideoFrameEvent(nullptr), 1, "DecodedVideoFrameEvent"},
        {new NativeClientDecoderOutOfSyncEvent(2), 2, "DecoderOutOfSyncEvent"},
        {new NativeClientDataFrameEvent("{}", "label", true), 3, "CtrlFrame"},
        {new NativeClientJSONDataFrameEvent(parsed, "Received"), 3, "CtrlFrame"},
        {new NativeClientErrorEvent("error", 1), 4, "ErrorDetected"},
        {new NativeClientSocketFailEvent("failed"), 5, "SocketFailed"},
        {new NativeClientWebSocketEvent(nullptr, "C", ""), 6, "WebSocketConnected"},
        {new NativeClientServerMessageEvent("bye", 3000, true), 7, "ServerDisconnectMsg"},
        {new NativeClientScreenSessionFinishedEvent("", -1), 8, "ScreenSessionFinished"},
        {new NativeClientServerSessionFinishedEvent("NativeClientExit", ""), 9, "ServerSessionFinished"},
        {new NativeClientScreenClosedEvent(0), 10, "ScreenClosedEvent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event->type(), c.code);
        EXPECT_EQ(c.event->name(), c.name);
        c.event->release();
    }
}

// An allocator that only counts what comes back to it.
class CountingAllocator : public VideoFrameAllocator {
public:
    VideoFrame* newFrame(int32_t colorFormat) override { return new DecodedVideoFrame(this, colorFormat); }
    void releaseFrame(VideoFrame*& frame) override {
        if (frame == nullptr) return;
        released.fetch_add(1);
        delete frame;
        frame = nullptr;
    }
    VideoFrame* allocFrame(int32_t colorFormat, int32_t, int32_t) override { return newFrame(colorFormat); }

    std::atomic<int> released{0};
};

TEST(NativeClientEvents, DecodedFrameGoesBackToItsAllocatorUnlessTaken) {
    CountingAllocator allocator;
    auto* unread = new NativeClientDecodedVideoFrameEvent(allocator.newFrame(125));
    unread->release();
    EXPECT_EQ(allocator.released.load(), 1);

    auto* taken = new NativeClientDecodedVideoFrameEvent(allocator.newFrame(125));
    VideoFrame* frame = taken->takeFrame();
    taken->release();
    EXPECT_EQ(allocator.released.load(), 1);
    allocator.releaseFrame(frame);
}

// A queue that nobody reads, for events that are dropped or torn down unread.
class IdleQueue : public OrvEventThread {
public:
    IdleQueue() : OrvEventThread(false) {}
    void threadLoop() override {}
};

std::unique_ptr<OrvWebSocket> connectTo(WebSocketTestPeer& peer, std::shared_ptr<PeerConnection>& server) {
    auto socket = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(peer.port()).release(), false, false, "");
    server = peer.accept();
    return socket;
}

TEST(NativeClientEvents, SocketOfADroppedOrUnreadEventIsClosed) {
    test::CapturingLogger log("warning");
    WebSocketTestPeer peer;
    std::shared_ptr<PeerConnection> dropped;
    std::shared_ptr<PeerConnection> unread;
    {
        IdleQueue queue;
        for (int i = 0; i < OrvEventQueue::EVENT_QUEUE_LIMIT - 1; ++i)
            ASSERT_TRUE(queue.postEvent(new NativeClientScreenClosedEvent(i)));
        ASSERT_TRUE(queue.postEvent(new NativeClientWebSocketEvent(connectTo(peer, unread), "kept", "")));
        ASSERT_FALSE(queue.postEvent(new NativeClientWebSocketEvent(connectTo(peer, dropped), "dropped", "")));
        ASSERT_TRUE(dropped && unread);
        // Refused by the full queue: its socket is closed at once.
        EXPECT_EQ(dropped->receive().flags, 0);
    }
    // Torn down with the queue.
    EXPECT_EQ(unread->receive().flags, 0);
}

}  // namespace
}  // namespace orv
