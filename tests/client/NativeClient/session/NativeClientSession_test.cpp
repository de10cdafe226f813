// Screen sessions end to end: the tests' own server plays the product's
// server (control socket, one video socket per screen streaming H.264), the
// real server connection hands the session its messages, and a canvas that
// keeps its frames stands in for the window.

#include "client/NativeClient/session/NativeClientSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/video/NativeClientStreamDecoder.h"
#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/config/ClientSettings.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/FramePsnr.h"
#include "support/H264TestStream.h"
#include "support/RecordingCanvas.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::H264TestStream;
using test::RecordingCanvas;
using test::TestServer;
using test::TestServerSocket;
using test::waitUntil;
namespace msg = test::serverMessages;

constexpr int kStartVs = 14;
constexpr int kStats = 16;
constexpr int kAckStat = 22;
constexpr int kResync = 30;
constexpr int kVsParam = 102;
constexpr int kServerError = 109;
constexpr int kStatRequest = 122;
constexpr int kVideoSetup = 12;

std::shared_ptr<const H264TestStream> streamOf(int width, int height, int frames, int intraPeriod = 0) {
    static std::map<std::vector<int>, std::shared_ptr<const H264TestStream>> streams;
    const std::vector<int> key{width, height, frames, intraPeriod};
    auto it = streams.find(key);
    if (it == streams.end()) {
        it = streams
                 .emplace(key, std::make_shared<const H264TestStream>(
                                   test::makeH264TestStream(width, height, frames, intraPeriod)))
                 .first;
    }
    return it->second;
}

// A stream of the units after the first: none of them can be decoded.
std::shared_ptr<const H264TestStream> undecodable(int units) {
    auto whole = streamOf(64, 48, units + 1);
    auto cut = std::make_shared<H264TestStream>(*whole);
    cut->accessUnits.erase(cut->accessUnits.begin());
    cut->pictures.erase(cut->pictures.begin());
    return cut;
}

void registerOpenH264() {
    StreamDecoder::decoderRegistry.clear();
    StreamDecoder::selectionCache.clear();
    for (int32_t type : {0, 2, 3}) {
        DecoderRegistryEntry row;
        row.decoderName = "OpenH264";
        row.spec = EncodingSpec{type, COLOR_FORMAT_YUV420P, 8};
        row.outColorFormat = COLOR_FORMAT_YUV420P;
        row.nativeColor = true;
        row.externalConversion = true;
        row.priority = 3;
        StreamDecoder::decoderRegistry.push_back(row);
    }
}

class SessionEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        registerOpenH264();
        configParallelDecoding.setValue(true);
        owner.start(-1);
        server = std::make_unique<TestServer>();
        NativeClient::instance()->setCsrfToken(server->options().csrfToken);
        setServerSessionId(server->options().cookieValue);
    }
    void TearDown() override {
        if (HasFailure() && getenv("ORV_DUMP")) {
            std::cerr << log.text();
            if (control) {
                for (const auto& text : control->receivedTexts()) std::cerr << "SENT: " << text << "\n";
            }
        }
        if (pageEnd) pageEnd->release();
        proxy.reset();
        owner.stopNativeClient();
        server.reset();
        for (auto& canvas : canvases) retrieveCanvas(canvas->screenId.load(), false);
        canvases.clear();
        StreamDecoder::decoderRegistry.clear();
        StreamDecoder::selectionCache.clear();
    }

    // A canvas for the screen that draws YUV420p (or, with `rgbOnly`, RGB24 only).
    RecordingCanvas* canvasFor(int screen, bool rgbOnly = false, bool registered = true) {
        canvases.push_back(std::make_unique<RecordingCanvas>(
            screen, rgbOnly ? std::set<int32_t>{COLOR_FORMAT_RGB24} : std::set<int32_t>{COLOR_FORMAT_YUV420P}, 400));
        if (registered) {
            EXPECT_TRUE(addCanvas(canvases.back().get()));
        }
        return canvases.back().get();
    }

    // Connects a proxy, takes the control socket and sets up the screens.
    void connect(int screens = 1) {
        server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(screens)});
        proxy = std::make_unique<NativeClientServerProxy>(server->url());
        proxy->setOwner(&owner);
        auto bridge = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        pageEnd = page.accept();
        ASSERT_TRUE(proxy->connect(bridge, "page-id", ""));
        proxy->start(-1);
        control = server->acceptControl();
        ASSERT_TRUE(control);
        ASSERT_TRUE(waitUntil([&] { return proxy->parameters().numScreens.load() == screens; }));
        for (int screen = 0; screen < screens; ++screen) {
            control->sendText(msg::forSession(kVideoSetup, screen));
            ASSERT_TRUE(log.waitFor(sessionName(screen) + ": Received client setup"));
        }
    }

    std::string sessionName(int screen) const {
        return proxy->parameters().numScreens.load() == 1 ? proxy->getName()
                                                          : proxy->getName() + ", display " + std::to_string(screen);
    }

    void sendParameters(int screen, int width, int height, msg::Fields more = {}) {
        msg::Fields fields{{"SrvVSWth", width}, {"SrvVSHgt", height}, {"SrvVSFr", 30}, {"SrvVSQual", 21}};
        fields.insert(fields.end(), more.begin(), more.end());
        control->sendText(msg::forSession(kVsParam, screen, fields));
    }

    // The messages of one type and screen that reached the server's control socket.
    std::vector<OrvMessage> answers(int type, int screen = 0) const {
        std::vector<OrvMessage> found;
        for (const std::string& text : control->messagesOfType(type)) {
            OrvMessage message(text);
            if (message.getInt("session") == screen) found.push_back(message);
        }
        return found;
    }
    bool waitAnswers(int type, std::size_t count, int screen = 0) const {
        return waitUntil([&] { return answers(type, screen).size() >= count; });
    }

    // Waits for `count` kept frames and compares each with the stream's pictures from `first` on.
    void expectPictures(RecordingCanvas& canvas, const H264TestStream& stream, int count, int first = 0) {
        ASSERT_TRUE(waitUntil([&] { return canvas.framesKept() >= count; })) << canvas.framesKept();
        std::vector<double> quality;
        canvas.forEachFrame([&](const DecodedVideoFrame& frame) {
            const std::size_t index = static_cast<std::size_t>(first) + quality.size();
            quality.push_back(index < stream.pictures.size() ? test::framePsnr(stream.pictures[index], frame) : 0);
        });
        ASSERT_EQ(static_cast<std::size_t>(count), quality.size());
        for (std::size_t i = 0; i < quality.size(); ++i) EXPECT_GT(quality[i], 30.0) << "frame " << i;
    }

    void endSession(bool closeVideo);

    int videoSockets() const {
        int count = 0;
        for (const auto& socket : server->sockets()) count += socket->kind() == TestServerSocket::Kind::Video ? 1 : 0;
        return count;
    }
    bool sessionGone(int screen) const {
        return log.waitFor(proxy->getName() + ": Session " + std::to_string(screen) + " cleaned");
    }

    test::CapturingLogger log{"trace"};
    NativeClient owner;
    test::WebSocketTestPeer page;
    std::shared_ptr<test::PeerConnection> pageEnd;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<NativeClientServerProxy> proxy;
    std::shared_ptr<TestServerSocket> control;
    std::vector<std::unique_ptr<RecordingCanvas>> canvases;
};

TEST_F(SessionEndToEnd, FirstParametersStartTheDecoderThenTheReceiverAndPicturesReachTheCanvas) {
    auto stream = streamOf(640, 360, 5);
    server->setVideoStream(stream);
    RecordingCanvas* canvas = canvasFor(0);
    connect();
    sendParameters(0, 640, 360);
    ASSERT_TRUE(waitAnswers(kStartVs, 1));
    expectPictures(*canvas, *stream, 5);
    EXPECT_EQ(1, canvas->refreshes.load());
    EXPECT_TRUE(canvas->active.load());
    const auto lines = log.lines();
    auto at = [&](const std::string& fragment) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const test::CapturedLine& line) { return line.text.find(fragment) != std::string::npos; }) -
               lines.begin();
    };
    EXPECT_LT(at(": Starting fresh decoder"), at("(Video-Revr)"));
    EXPECT_LT(at(": Loaded decoder OpenH264"), at("(Video-Revr)"));
    EXPECT_EQ(1, videoSockets());
}

TEST_F(SessionEndToEnd, NewSizeGivesANewDecoderOnTheSameSocketAndRateOrQualityAloneRestartNothing) {
    auto first = streamOf(640, 360, 3);
    auto second = streamOf(320, 240, 4);
    server->setVideoStream(first);
    RecordingCanvas* canvas = canvasFor(0);
    connect();
    sendParameters(0, 640, 360);
    std::shared_ptr<TestServerSocket> video = server->acceptVideo();
    ASSERT_TRUE(video);
    expectPictures(*canvas, *first, 3);

    // Frame rate and quality only: acknowledged, no new decoder.
    sendParameters(0, 640, 360, {{"SrvVSFr", 60}, {"SrvVSQual", 9}});
    ASSERT_TRUE(waitAnswers(kStartVs, 2));
    EXPECT_TRUE(log.contains(": Stream frame rate changed 30 -> 60"));
    EXPECT_TRUE(log.contains(": Stream quality changed 21 -> 9"));
    EXPECT_TRUE(log.contains(": Stream parameter do not require reset of decoder"));
    EXPECT_EQ(1u, log.matching(": Starting fresh decoder").size());

    // A new size: the canvas goes back to the registry and a new decoder takes it.
    sendParameters(0, 320, 240);
    ASSERT_TRUE(waitAnswers(kStartVs, 3));
    EXPECT_TRUE(log.contains(": Stream size changed 640x360 ->  320x240"));
    EXPECT_EQ(2u, log.matching(": Starting fresh decoder").size());
    canvas->dropFrames();
    const int before = canvas->framesReceived();
    video->sendAccessUnits(*second);
    expectPictures(*canvas, *second, 4);
    EXPECT_EQ(before + 4, canvas->framesReceived());
    EXPECT_EQ(1, videoSockets());
    EXPECT_EQ(2, canvas->refreshes.load());  // each decoder refreshes on its first picture
}

TEST_F(SessionEndToEnd, SeventeenBadUnitsBeforeTheFirstPictureAskForAResync) {
    server->setVideoStream(undecodable(17));
    canvasFor(0);
    connect();
    sendParameters(0, 64, 48);
    ASSERT_TRUE(waitAnswers(kResync, 1));
    EXPECT_TRUE(log.contains(proxy->getName() + ": Session 0 lost decoding sync"));
    EXPECT_EQ(1u, answers(kResync).size());
}

TEST_F(SessionEndToEnd, StatisticsRequestsAreAnsweredWithStatisticsOrAnAcknowledgement) {
    auto stream = streamOf(160, 120, 6);
    server->setVideoStream(stream);
    RecordingCanvas* canvas = canvasFor(0);
    connect();
    // Answered before any parameters too.
    control->sendText(msg::forSession(kStatRequest, 0, {{"StatSvrFrNo", 0}}));
    ASSERT_TRUE(waitAnswers(kStats, 1));
    sendParameters(0, 160, 120, {{"SrvVSCnfNo", 5}});
    expectPictures(*canvas, *stream, 6);

    control->sendText(msg::forSession(kStatRequest, 0, {{"StatSvrFrNo", 8}}));
    ASSERT_TRUE(waitAnswers(kStats, 2));
    const OrvMessage stats = answers(kStats).back();
    const char* keys[] = {"type", "SrvVSCnfNo", "session", "CSSvrFno", "CSFno", "CSBlg", "CSDas",
                          "CSDss", "CSDms", "CSFpInt", "CSFSm", "CSFSa", "CSFSs"};
    EXPECT_EQ(13u, stats.object->size());
    for (const char* key : keys) EXPECT_TRUE(stats.has(key)) << key;
    EXPECT_EQ(5, stats.getInt("SrvVSCnfNo"));
    EXPECT_EQ(8, stats.getInt("CSSvrFno"));
    EXPECT_EQ(6, stats.getInt("CSFno"));
    EXPECT_EQ(0, stats.getInt("CSBlg"));
    EXPECT_NE("0", stats.getString("CSFSm"));

    control->sendText(msg::forSession(kStatRequest, 0, {{"StatSvrFrNo", 9}, {"StatOnlyAck", 1}}));
    ASSERT_TRUE(waitAnswers(kAckStat, 1));
    control->sendText(msg::forSession(kStatRequest, 0, {{"StatSvrFrNo", 10}}));  // the choice is kept
    ASSERT_TRUE(waitAnswers(kAckStat, 2));
    EXPECT_EQ(2u, answers(kStats).size());
}

// Streams two pictures, ends the session the given way and checks the exit.
void SessionEndToEnd::endSession(bool closeVideo) {
    auto stream = streamOf(160, 120, 2);
    server->setVideoStream(stream);
    RecordingCanvas* canvas = canvasFor(0);
    connect();
    sendParameters(0, 160, 120);
    std::shared_ptr<TestServerSocket> video = server->acceptVideo();
    ASSERT_TRUE(video);
    expectPictures(*canvas, *stream, 2);
    if (closeVideo) {
        video->dropTcp();
    } else {
        control->sendText(msg::forSession(kServerError, 0));
    }
    ASSERT_TRUE(sessionGone(0));
    const auto closedLines = log.matching("Control connection closed");
    EXPECT_EQ(closeVideo, std::any_of(closedLines.begin(), closedLines.end(), [&](const std::string& line) {
                  return line.rfind(sessionName(0) + " (Video-Revr)", 0) == 0;
              }));
    EXPECT_TRUE(log.contains(proxy->getName() + ": Exited"));
    // One screen: the window stays, cleared, for a later session.
    EXPECT_EQ(1, canvas->clears.load());
    EXPECT_EQ(0, canvas->deleted.load());
    EXPECT_FALSE(canvas->active.load());
    EXPECT_EQ(canvas, retrieveCanvas(0, false));
    ASSERT_TRUE(addCanvas(canvas));
    if (!closeVideo) {
        EXPECT_TRUE(video->waitClientClosed());
    }
}

TEST_F(SessionEndToEnd, TheSessionEndsWhenTheServerClosesTheVideoSocket) { endSession(true); }

TEST_F(SessionEndToEnd, TheSessionEndsOnAServerError) { endSession(false); }

TEST_F(SessionEndToEnd, MalformedEncodingTextsLeaveTheClientRunning) {
    canvasFor(0);
    connect();
    struct Case {
        const char* vconf;
        bool accepted;
    } cases[] = {{"", false}, {"0,0,", false}, {"5", true}, {"0,7,8", true}};
    std::size_t started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vconf);
        sendParameters(0, 64, 48, {{"VConf", std::string(c.vconf)}});
        if (c.accepted) ++started;
        // A statistics request behind it is still answered: the session runs.
        control->sendText(msg::forSession(kStatRequest, 0));
        ASSERT_TRUE(waitUntil([&] { return answers(kStats).size() == static_cast<std::size_t>(&c - cases + 1); }));
        EXPECT_EQ(started, answers(kStartVs).size());
    }
    EXPECT_EQ(2u, log.matching(": Error parsing VS parameter").size());
    EXPECT_TRUE(proxy->isRunning());
}

TEST_F(SessionEndToEnd, AnEncodingWithoutDecoderEndsTheSession) {
    RecordingCanvas* canvas = canvasFor(0);
    connect();
    sendParameters(0, 64, 48, {{"VConf", std::string("6,6,8")}});
    ASSERT_TRUE(log.waitFor(proxy->getName() + ": Dispatched error event to session 0"));
    EXPECT_TRUE(log.contains(": Can't load suitable decoder for stream type \"H264_HIGH_YUV444"));
    ASSERT_TRUE(sessionGone(0));
    EXPECT_EQ(canvas, retrieveCanvas(0, false));  // given back, cleared
    ASSERT_TRUE(addCanvas(canvas));
    EXPECT_EQ(1, canvas->clears.load());
}

TEST_F(SessionEndToEnd, TwoScreensEachGetTheirOwnSessionAndPictures) {
    auto stream = streamOf(320, 180, 3);
    server->setVideoStream(stream);
    RecordingCanvas* first = canvasFor(0);
    RecordingCanvas* second = canvasFor(1, true);  // this window needs the conversion
    connect(2);
    sendParameters(0, 320, 180);
    sendParameters(1, 320, 180);
    ASSERT_TRUE(waitAnswers(kStartVs, 1, 0));
    ASSERT_TRUE(waitAnswers(kStartVs, 1, 1));
    expectPictures(*first, *stream, 3);
    expectPictures(*second, *stream, 3);
    EXPECT_EQ(COLOR_FORMAT_RGB24, [&] {
        int32_t format = -1;
        second->forEachFrame([&](const DecodedVideoFrame& frame) { format = frame.getColorFormat(); });
        return format;
    }());
    EXPECT_TRUE(log.contains(proxy->getName() + ", display 1: Starting fresh decoder"));
    EXPECT_EQ(2, videoSockets());

    control->sendText(msg::forSession(kServerError, 1));
    ASSERT_TRUE(sessionGone(1));
    EXPECT_EQ(1, second->deleted.load());  // several screens: the window goes
    EXPECT_EQ(0, first->deleted.load());
    EXPECT_TRUE(first->active.load());
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

TEST_F(SessionEndToEnd, AFloodOfUnitsIsBoundedAndTheClientKeepsDecoding) {
    // Far more units than the decoder can keep up with: the queue stays
    // within its bound while the receive thread waits for room (TCP holds
    // the server back), and no unit is lost.
    constexpr int kUnits = 3000;
    auto key = streamOf(320, 240, 1);
    auto flood = std::make_shared<H264TestStream>(*key);
    flood->accessUnits.assign(kUnits, key->accessUnits[0]);
    server->setVideoStream(flood);
    RecordingCanvas* canvas = canvasFor(0);
    const long residentBefore = residentKiB();
    connect();
    sendParameters(0, 320, 240);
    std::shared_ptr<TestServerSocket> video = server->acceptVideo();
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->flush());
    // The receive thread has read every unit.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Video-Revr") && log.contains("Received frame @ no 3000"); }));
    // Ask until the backlog is gone: every unit is decoded and drawn by then.
    int taken = 0;
    ASSERT_TRUE(waitUntil([&] {
        const std::size_t asked = answers(kStats).size();
        control->sendText(msg::forSession(kStatRequest, 0));
        if (!waitAnswers(kStats, asked + 1)) return false;
        const OrvMessage stats = answers(kStats).back();
        EXPECT_LE(stats.getInt("CSBlg"), 728);
        taken = stats.getInt("CSFno");
        return stats.getInt("CSBlg") == 0 && canvas->framesReceived() == taken;
    }));
    EXPECT_EQ(taken, kUnits);
    EXPECT_TRUE(answers(kResync).empty()) << "nothing was dropped, so no resync was asked for";
    EXPECT_LT(residentKiB() - residentBefore, 512 * 1024);
    canvas->forEachFrame([&](const DecodedVideoFrame& frame) { EXPECT_GT(test::framePsnr(key->pictures[0], frame), 30.0); });
    EXPECT_TRUE(proxy->isRunning());
}

}  // namespace
}  // namespace orv
