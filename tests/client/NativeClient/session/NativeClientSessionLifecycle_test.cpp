// A screen session driven directly, with a recording owner: its start, its
// messages in every state, and its end from every state (leaks show under the
// sanitizer builds).

#include "client/NativeClient/session/NativeClientSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "common/config/ClientSettings.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/H264TestStream.h"
#include "support/RecordingCanvas.h"
#include "support/RecordingSessionOwner.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::RecordingCanvas;
using test::RecordingSessionOwner;
using test::waitUntil;

constexpr int kStartVs = 14;
constexpr int kStats = 16;

void registerOpenH264() {
    StreamDecoder::decoderRegistry.clear();
    StreamDecoder::selectionCache.clear();
    DecoderRegistryEntry row;
    row.decoderName = "OpenH264";
    row.spec = EncodingSpec{0, COLOR_FORMAT_YUV420P, 8};
    row.outColorFormat = COLOR_FORMAT_YUV420P;
    row.nativeColor = true;
    row.externalConversion = true;
    row.priority = 3;
    StreamDecoder::decoderRegistry.push_back(row);
}

class SessionLifecycle : public testing::Test {
protected:
    void SetUp() override { registerOpenH264(); }
    void TearDown() override {
        session.reset();
        retrieveCanvas(0, false);
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }

    void makeSession(int screens = 1) { makeSession(std::make_unique<RecordingSessionOwner>(screens)); }
    void makeSession(std::unique_ptr<RecordingSessionOwner> sessionOwner) {
        owner = std::move(sessionOwner);
        session = std::make_unique<NativeClientSession>(owner.get(), 0);
        session->start(-1);
        post("{\"type\":12,\"session\":0}", "Session id");
    }
    void post(const std::string& json, const std::string& label = "VS parameter") {
        session->postEvent(new NativeClientJSONDataFrameEvent(OrvMessage(json), label));
    }
    // A video socket to a peer, as the connection would hand it over.
    void giveSocket() {
        auto client = test::connectPlainWebSocket(peer.port(), "/ws/desktop/screen/x/0");
        session->setVideoSocket(std::make_unique<OrvWebSocket>(client.release(), true, false, "video"));
        video = peer.accept();
        ASSERT_TRUE(video);
    }
    void sendUnits(const test::H264TestStream& stream) {
        for (const auto& unit : stream.accessUnits)
            video->send(std::string(reinterpret_cast<const char*>(unit.data()), unit.size()), 0x82);
    }

    test::CapturingLogger log{"trace"};
    test::WebSocketTestPeer peer;
    std::shared_ptr<test::PeerConnection> video;
    RecordingCanvas canvas{0, {COLOR_FORMAT_YUV420P}};
    std::unique_ptr<RecordingSessionOwner> owner;
    std::unique_ptr<NativeClientSession> session;
};

TEST_F(SessionLifecycle, NamesFollowTheNumberOfScreens) {
    RecordingSessionOwner one(1, "Session 7");
    RecordingSessionOwner two(2, "Session 7");
    EXPECT_EQ("Session 7", NativeClientSession(&one, 0).getName());
    EXPECT_EQ("Session 7, display 1", NativeClientSession(&two, 1).getName());
}

TEST_F(SessionLifecycle, ARejectedFirstSetOfParametersLeavesTheSessionWaitingForTheNext) {
    const test::H264TestStream stream = test::makeH264TestStream(96, 64, 3);
    ASSERT_TRUE(addCanvas(&canvas));
    makeSession();
    giveSocket();
    post(R"({"type":102,"session":0,"SrvVSCnfNo":3,"SrvVSWth":"abc","SrvVSHgt":64})");
    ASSERT_TRUE(log.waitFor("Retrieved invalid value for SrvVSWth (ORV_SVR_VS_PARAM_WIDTH)"));
    EXPECT_EQ(-1, session->currentParameters().configNo);
    EXPECT_EQ(0, session->decodersStarted());

    post(R"({"type":102,"session":0,"SrvVSCnfNo":3,"SrvVSWth":96,"SrvVSHgt":64})");
    ASSERT_TRUE(owner->waitForMessages(kStartVs));
    EXPECT_TRUE(session->hasReceiver());
    EXPECT_EQ(1, session->decodersStarted());
    sendUnits(stream);
    EXPECT_TRUE(waitUntil([&] { return canvas.framesReceived() == 3; }));
}

TEST_F(SessionLifecycle, AReceiverStartsOnceTheSocketCameLate) {
    const test::H264TestStream stream = test::makeH264TestStream(96, 64, 2);
    ASSERT_TRUE(addCanvas(&canvas));
    makeSession();
    post(R"({"type":102,"session":0,"SrvVSWth":96,"SrvVSHgt":64})");
    ASSERT_TRUE(owner->waitForMessages(kStartVs, 1));
    EXPECT_FALSE(session->hasReceiver());
    giveSocket();
    post(R"({"type":102,"session":0,"SrvVSWth":96,"SrvVSHgt":64,"SrvVSFr":10})");
    ASSERT_TRUE(owner->waitForMessages(kStartVs, 2));
    EXPECT_TRUE(session->hasReceiver());
    EXPECT_EQ(1, session->decodersStarted());
    sendUnits(stream);
    EXPECT_TRUE(waitUntil([&] { return canvas.framesReceived() == 2; }));
}

TEST_F(SessionLifecycle, ADecoderWaitingForItsCanvasDoesNotHoldTheReceivePath) {
    makeSession();
    session->setCanvasWaitMs(3000);
    post(R"({"type":102,"session":0,"SrvVSWth":96,"SrvVSHgt":64})");
    ASSERT_TRUE(waitUntil([&] { return log.contains(": Initializing decoder 0, stream type"); }));
    // What the receive thread does for each unit: take the decoder lock, post.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(session->decoderLock().tryLock(-1));
    EXPECT_NE(nullptr, session->decoderThread());
    session->decoderLock().unlock();
    const uint8_t unit[16] = {0, 0, 0, 1, 0x67};
    EXPECT_TRUE(session->deliverAccessUnit(unit, sizeof unit));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    ASSERT_TRUE(addCanvas(&canvas));
    ASSERT_TRUE(owner->waitForMessages(kStartVs));
    EXPECT_TRUE(canvas.active.load());
}

// Holds the session thread in its start signal until the canvas has the
// pictures, as a busy machine may.
class SlowStartOwner : public RecordingSessionOwner {
public:
    SlowStartOwner(const RecordingCanvas& canvas, int32_t frames) : canvas_(canvas), frames_(frames) {}
    bool sendToServer(const std::string& message, const std::string& label, bool logOnSuccess) override {
        if (OrvMessage(message).getType() == kStartVs)
            waitUntil([&] { return canvas_.framesReceived() >= frames_; }, 5000);
        return RecordingSessionOwner::sendToServer(message, label, logOnSuccess);
    }

private:
    const RecordingCanvas& canvas_;
    const int32_t frames_;
};

TEST_F(SessionLifecycle, FramesDecodedWhileTheStartSignalGoesOutKeepTheirStatistics) {
    const test::H264TestStream stream = test::makeH264TestStream(96, 64, 3);
    std::size_t largestUnit = 0;
    for (const auto& unit : stream.accessUnits) largestUnit = std::max(largestUnit, unit.size());
    ASSERT_TRUE(addCanvas(&canvas));
    makeSession(std::make_unique<SlowStartOwner>(canvas, 3));
    giveSocket();
    sendUnits(stream);  // waiting in the socket for the receiver
    post(R"({"type":102,"session":0,"SrvVSWth":96,"SrvVSHgt":64,"SrvVSFr":10})");
    ASSERT_TRUE(owner->waitForMessages(kStartVs));
    ASSERT_EQ(3, canvas.framesReceived());

    post(R"({"type":122,"session":0,"StatSvrFrNo":3})", "Session message");
    ASSERT_TRUE(owner->waitForMessages(kStats));
    const OrvMessage answer = owner->messagesOfType(kStats).front().message;
    EXPECT_EQ(3, answer.getInt("CSFno"));
    EXPECT_EQ(std::to_string(largestUnit), answer.getString("CSFSm"));
}

TEST_F(SessionLifecycle, StatisticsAreAnsweredBeforeAnyParameters) {
    makeSession();
    post(R"({"type":122,"session":0,"StatSvrFrNo":4})", "Session message");
    ASSERT_TRUE(owner->waitForMessages(kStats));
    const auto answer = owner->messagesOfType(kStats).front();
    EXPECT_EQ("Stats", answer.label);
    EXPECT_FALSE(answer.logOnSuccess);
    EXPECT_EQ(0, answer.message.getInt("CSBlg"));
    EXPECT_EQ(4, answer.message.getInt("CSSvrFno"));
    EXPECT_EQ(-1, answer.message.getInt("SrvVSCnfNo"));
    EXPECT_FALSE(log.contains(": Processing {\"StatSvrFrNo\""));
}

TEST_F(SessionLifecycle, UnknownMessagesAndEventsAreReportedAndTheSessionGoesOn) {
    makeSession();
    post(R"({"session":0})");
    post(R"({"type":999,"session":0})");
    session->postEvent(new NativeClientScreenClosedEvent(0));
    ASSERT_TRUE(log.waitFor("Retrieved invalid value for type (ORV_MSG_TYPE)"));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Session 0: Message not handled "); }));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Session 0: Unhandled message :\"ScreenClosedEvent\""); }));
    post(R"({"type":122,"session":0})", "Session message");
    EXPECT_TRUE(owner->waitForMessages(kStats));
}

// The end from every state: the exit sequence stops what runs, gives the
// canvas back and tells the owner; nothing outlives the session.
TEST_F(SessionLifecycle, EndsCleanlyFromEveryState) {
    const test::H264TestStream stream = test::makeH264TestStream(96, 64, 3);
    enum class State { NeverStarted, Unconfigured, WaitingForCanvas, Streaming, EndedByEvent };
    for (State state : {State::NeverStarted, State::Unconfigured, State::WaitingForCanvas, State::Streaming,
                        State::EndedByEvent}) {
        SCOPED_TRACE(static_cast<int>(state));
        log.clear();
        retrieveCanvas(0, false);
        if (state == State::NeverStarted) {
            owner = std::make_unique<RecordingSessionOwner>(1);
            session = std::make_unique<NativeClientSession>(owner.get(), 0);
            session.reset();
            EXPECT_EQ(0, owner->countEvents(EVENT_SCREEN_SESSION_FINISHED));
            continue;
        }
        if (state != State::WaitingForCanvas) {
            ASSERT_TRUE(addCanvas(&canvas));
        }
        makeSession();
        if (state == State::WaitingForCanvas) session->setCanvasWaitMs(200);
        if (state != State::Unconfigured) {
            giveSocket();
            post(R"({"type":102,"session":0,"SrvVSWth":96,"SrvVSHgt":64})");
        }
        if (state == State::Streaming || state == State::EndedByEvent) {
            ASSERT_TRUE(owner->waitForMessages(kStartVs));
            sendUnits(stream);
            ASSERT_TRUE(waitUntil([&] { return canvas.framesKept() >= 3; }));
        }
        if (state == State::EndedByEvent) {
            session->postEvent(new NativeClientScreenSessionFinishedEvent("Session shutdown", 0));
            ASSERT_TRUE(owner->waitForEvents(EVENT_SCREEN_SESSION_FINISHED));
        }
        session.reset();
        EXPECT_EQ(1, owner->countEvents(EVENT_SCREEN_SESSION_FINISHED));
        EXPECT_TRUE(log.contains("Session 0: Exited"));
        if (state == State::Streaming || state == State::EndedByEvent) {
            EXPECT_FALSE(canvas.active.load());
            EXPECT_EQ(&canvas, retrieveCanvas(0, false));  // one screen: cleared and filed again
        }
        if (video) {
            video->release();
            video.reset();
        }
        canvas.dropFrames();
    }
}

}  // namespace
}  // namespace orv
