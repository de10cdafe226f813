// A server tunnel through a real WebSocket on 127.0.0.1: the test plays the
// server (TunnelTestPeer) and local TCP services (LoopbackService).
#include "client/NativeClient/tunnel/OrvTunnelServerInterface.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/LoopbackTcp.h"
#include "support/TunnelTestPeer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::LoopbackService;
using test::TunnelTestPeer;
using test::waitUntil;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

class ServerTunnelTest : public ::testing::Test {
protected:
    void open(LoopbackService::Mode mode, const std::string& greeting = std::string()) {
        service = std::make_unique<LoopbackService>(mode, greeting);
        openTunnelTo(service->port());
    }
    void openTunnelTo(int localPort) {
        auto socket = test::connectPlainWebSocket(peer.port(), "/ws/tunnel/cid/0/tid/1/2");
        auto connection = peer.accept();
        ASSERT_NE(connection, nullptr);
        server = std::make_unique<TunnelTestPeer>(connection);
        tunnel = std::make_unique<OrvTunnelServerInterface>("cid", "tid", localPort,
                                                            new OrvWebSocket(socket.release(), false, false, "tid"));
    }
    bool tunnelEnded() const { return (tunnel->getState() & OrvThread::THREAD_STOP_MASK) != 0; }

    test::CapturingLogger log{"debug"};
    test::WebSocketTestPeer peer;
    std::unique_ptr<LoopbackService> service;
    std::unique_ptr<TunnelTestPeer> server;
    std::unique_ptr<OrvTunnelServerInterface> tunnel;
};

TEST_F(ServerTunnelTest, SeveralConnectionsEchoByteExactBothWays) {
    open(LoopbackService::Mode::Echo);
    EXPECT_EQ(tunnel->getName(), "Tunnel tid");
    // Small, odd, exactly one frame, and many frames (sent in frames of
    // several sizes, so local reads never line up with the server's frames).
    const std::vector<std::string> payloads = {
        "x", randomBytes(1000, 1), randomBytes(TUNNEL_MAX_PAYLOAD, 2), randomBytes(3 * 1024 * 1024 + 17, 3)};
    const std::vector<std::size_t> frameSizes = {1, 333, TUNNEL_MAX_PAYLOAD, 7777};
    for (uint32_t id = 1; id <= payloads.size(); ++id) server->sendOpen(id * 10);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 4; }));
    std::vector<std::thread> senders;
    for (uint32_t id = 1; id <= payloads.size(); ++id)
        senders.emplace_back([&, id] { server->sendData(id * 10, payloads[id - 1], frameSizes[id - 1]); });
    for (auto& t : senders) t.join();
    for (uint32_t id = 1; id <= payloads.size(); ++id) {
        ASSERT_TRUE(server->waitForBytes(id * 10, payloads[id - 1].size())) << id;
        EXPECT_TRUE(server->received(id * 10) == payloads[id - 1]) << "connection " << id;
    }
    EXPECT_EQ(tunnel->connectionCount(), 4u);
    EXPECT_EQ(server->malformedFrames(), 0);
}

TEST_F(ServerTunnelTest, LocalServiceClosingSendsItsBytesThenClose) {
    open(LoopbackService::Mode::GreetAndClose, "hello from the local service");
    server->sendOpen(5);
    ASSERT_TRUE(server->waitForClose(5));
    EXPECT_EQ(server->received(5), "hello from the local service");
    ASSERT_TRUE(waitUntil([&] { return tunnel->connectionCount() == 0; }));
    // The id is free again: a new OPEN with it makes a new local connection.
    server->sendOpen(5);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 2; }));
    EXPECT_FALSE(tunnelEnded());
}

TEST_F(ServerTunnelTest, ServerClosingOneConnectionDeliversItsDataAndLeavesTheOthers) {
    open(LoopbackService::Mode::Echo);
    server->sendOpen(1);
    server->sendOpen(2);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 2; }));
    server->sendData(1, "last words");
    server->sendClose(1);
    ASSERT_TRUE(waitUntil([&] { return service->ended() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return tunnel->connectionCount() == 1; }));
    EXPECT_EQ(server->closeCount(1), 0);  // a CLOSE is not answered
    server->sendData(2, "still here");
    ASSERT_TRUE(server->waitForBytes(2, 10));
    EXPECT_EQ(server->received(2), "still here");
}

TEST_F(ServerTunnelTest, ServerClosingTheTunnelEndsItAndEveryLocalConnection) {
    open(LoopbackService::Mode::Echo);
    server->sendOpen(1);
    server->sendOpen(2);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 2; }));
    server->closeSocket();
    ASSERT_TRUE(waitUntil([&] { return tunnelEnded(); }));
    ASSERT_TRUE(waitUntil([&] { return service->ended() == 2; }));
    EXPECT_EQ(tunnel->connectionCount(), 0u);
    EXPECT_TRUE(log.contains("Tunnel tid: Tunnel socket closed by the server"));
}

TEST_F(ServerTunnelTest, StopClosesEverySocketAndJoinsEveryThread) {
    open(LoopbackService::Mode::Echo);
    for (uint32_t id = 1; id <= 3; ++id) server->sendOpen(id);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 3; }));
    tunnel->stop(true, false);
    EXPECT_EQ(tunnel->getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(tunnel->connectionCount(), 0u);
    ASSERT_TRUE(waitUntil([&] { return service->ended() == 3; }));
    EXPECT_TRUE(server->waitForEnd());
    tunnel.reset();
}

TEST_F(ServerTunnelTest, DestroyingTheTunnelWhileDataFlowsEndsEverything) {
    open(LoopbackService::Mode::Echo);
    server->sendOpen(1);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 1; }));
    server->sendData(1, randomBytes(2 * 1024 * 1024, 4));
    tunnel.reset();
    ASSERT_TRUE(waitUntil([&] { return service->ended() == 1; }));
    EXPECT_TRUE(server->waitForEnd());
}

TEST_F(ServerTunnelTest, RefusedLocalConnectIsAnsweredWithClose) {
    // A port nobody listens on: take one from the system and let it go.
    int freePort;
    {
        LoopbackService probe(LoopbackService::Mode::Echo);
        freePort = probe.port();
    }
    openTunnelTo(freePort);
    server->sendOpen(3);
    ASSERT_TRUE(server->waitForClose(3));
    EXPECT_TRUE(log.contains("Can't connect connection 3 to local port " + std::to_string(freePort)));
    EXPECT_FALSE(tunnelEnded());
}

TEST_F(ServerTunnelTest, MalformedFramesCloseTheirConnectionOrTheTunnel) {
    struct Case {
        const char* what;
        std::string frame;
        bool endsTunnel;
        bool closesConnection1;  // the open connection 1 is closed (CLOSE sent, local socket closed)
        uint32_t closeAnsweredFor;  // an id answered with CLOSE (0: none)
        const char* line;
    };
    const Case cases[] = {
        {"short header", std::string("\x00\x00\x00\x02\x00\x00\x00", 7), true, true, 0,
         "shorter than its header, closing the tunnel"},
        {"unknown command on an open id", buildTunnelFrame(77, 1), false, true, 1,
         "Unknown tunnel command 77 for connection 1"},
        {"unknown command on an unknown id", buildTunnelFrame(0, 9), false, false, 9,
         "Unknown tunnel command 0 for connection 9"},
        {"data for an id never opened", buildTunnelFrame(TUNNEL_CMD_DATA, 9, "zz"), false, false, 9,
         "Tunnel data for connection 9, which is not open"},
        {"data one byte above the cap", buildTunnelFrame(TUNNEL_CMD_DATA, 1, std::string(TUNNEL_MAX_PAYLOAD + 1, 'a')),
         false, true, 1, "is above 65536, closing the connection"},
        {"frame too large to read", buildTunnelFrame(TUNNEL_CMD_DATA, 1, std::string(TUNNEL_MAX_PAYLOAD + 100, 'a')),
         true, true, 0, "Tunnel frame larger than"},
        {"open for an open id", buildTunnelFrame(TUNNEL_CMD_OPEN, 1), false, true, 1,
         "OPEN for connection 1, which is open already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tunnel.reset();
        server.reset();
        log.clear();
        open(LoopbackService::Mode::Echo);
        server->sendOpen(1);
        ASSERT_TRUE(waitUntil([&] { return service->accepted() == 1; }));
        server->sendRaw(c.frame);
        ASSERT_TRUE(waitUntil([&] { return log.contains(c.line); })) << log.text();
        if (c.endsTunnel) {
            ASSERT_TRUE(waitUntil([&] { return tunnelEnded(); }));
            EXPECT_TRUE(server->waitForEnd());
        }
        if (c.closeAnsweredFor != 0) {
            EXPECT_TRUE(server->waitForClose(c.closeAnsweredFor));
        }
        if (c.closesConnection1) {
            ASSERT_TRUE(waitUntil([&] { return service->ended() == 1; }));
        } else {
            // Connection 1 still carries data.
            server->sendData(1, "ok");
            ASSERT_TRUE(server->waitForBytes(1, 2));
            EXPECT_EQ(service->ended(), 0);
        }
        if (!c.endsTunnel) {
            EXPECT_FALSE(tunnelEnded());
        }
    }
}

TEST_F(ServerTunnelTest, CloseForAnUnknownIdIsNotAnswered) {
    open(LoopbackService::Mode::Echo);
    server->sendClose(42);
    server->sendOpen(1);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 1; }));
    server->sendData(1, "ping");
    ASSERT_TRUE(server->waitForBytes(1, 4));
    EXPECT_FALSE(server->closed(42));
}

TEST_F(ServerTunnelTest, ALocalPeerThatStopsReadingCostsOnlyItsOwnConnection) {
    open(LoopbackService::Mode::FirstNeverReads);
    server->sendOpen(1);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 1; }));
    server->sendOpen(2);
    ASSERT_TRUE(waitUntil([&] { return service->accepted() == 2; }));
    // Far more than the local socket buffers and the connection's queue hold.
    std::thread flood([&] { server->sendData(1, std::string(24 * 1024 * 1024, 'f')); });
    // Meanwhile the other connection of the tunnel keeps moving.
    server->sendData(2, "still moving");
    EXPECT_TRUE(server->waitForBytes(2, 12));
    ASSERT_TRUE(server->waitForClose(1, 60000));
    flood.join();
    EXPECT_TRUE(log.contains("Local peer is not reading"));
    // The rest of the flood, still on its way after the CLOSE, is dropped
    // without a line or an answer per frame.
    server->sendData(2, "!");
    ASSERT_TRUE(server->waitForBytes(2, 13));
    EXPECT_EQ(server->received(2), "still moving!");
    EXPECT_EQ(server->closeCount(1), 1);
    EXPECT_TRUE(log.matching("which is not open").empty());
    EXPECT_FALSE(tunnelEnded());
    EXPECT_EQ(tunnel->connectionCount(), 1u);
}

}  // namespace
}  // namespace orv
