#include "client/NativeClient/core/NativeClientBaseEvent.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orv {
namespace {

TEST(NativeClientBaseEvent, EveryCodeHasItsNameAndOthersTheMissingNameText) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "VideoFrame"},
        {1, "DecodedVideoFrameEvent"},
        {2, "DecoderOutOfSyncEvent"},
        {3, "CtrlFrame"},
        {4, "ErrorDetected"},
        {5, "SocketFailed"},
        {6, "WebSocketConnected"},
        {7, "ServerDisconnectMsg"},
        {8, "ScreenSessionFinished"},
        {9, "ServerSessionFinished"},
        {10, "ScreenClosedEvent"},
        {11, "\"MISSING EVENT NAME, code \" = 11"},
        {-1, "\"MISSING EVENT NAME, code \" = -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* event = new NativeClientBaseEvent(c.code);
        EXPECT_EQ(event->name(), c.name);
        EXPECT_EQ(event->type(), c.code);
        const BaseEvent* base = event;  // through the base, as a loop sees it
        EXPECT_EQ(base->name(), c.name);
        EXPECT_EQ(base->type(), c.code);
        event->release();
    }
}

TEST(NativeClientBaseEvent, PlainEventHasNoNameCodeZeroAndFreshLoopFields) {
    auto* event = new BaseEvent;
    EXPECT_EQ(event->name(), "");
    EXPECT_EQ(event->type(), 0);
    EXPECT_FALSE(event->queueWasBusy);
    EXPECT_EQ(event->queuedBehind, 0);
    event->release();
}

TEST(NativeClientBaseEvent, LastReleaseDestroysTheEvent) {
    static std::atomic<int> destroyed{0};
    class Watched : public NativeClientBaseEvent {
    public:
        Watched() : NativeClientBaseEvent(EVENT_SCREEN_CLOSED) {}

    protected:
        ~Watched() override { destroyed.fetch_add(1); }
    };
    auto* event = new Watched;
    EXPECT_EQ(event->referenceCount(), 1);
    event->duplicate();
    event->release();
    EXPECT_EQ(destroyed.load(), 0);
    event->release();
    EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
}  // namespace orv
