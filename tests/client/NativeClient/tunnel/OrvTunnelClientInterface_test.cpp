// A client tunnel through a real WebSocket on 127.0.0.1: local clients
// connect to the tunnel's listener, the test plays the server.
#include "client/NativeClient/tunnel/OrvTunnelClientInterface.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/LoopbackTcp.h"
#include "support/TunnelTestPeer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::LoopbackClient;
using test::TunnelTestPeer;
using test::waitUntil;

// A non-loopback address of this machine, or "" when it has none.
std::string otherLocalAddress() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
    std::string result;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
        if (std::string(text) != "127.0.0.1" && std::string(text) != "0.0.0.0") result = text;
    }
    ::close(fd);
    return result;
}

class ClientTunnelTest : public ::testing::Test {
protected:
    void openTunnel(int localPort = 0) {
        auto socket = test::connectPlainWebSocket(peer.port(), "/ws/tunnel/cid/1/tid/1/2");
        auto connection = peer.accept();
        ASSERT_NE(connection, nullptr);
        server = std::make_unique<TunnelTestPeer>(connection);
        tunnel = std::make_unique<OrvTunnelClientInterface>("cid", "tid", localPort,
                                                            new OrvWebSocket(socket.release(), false, false, "tid"));
    }
    bool tunnelEnded() const { return (tunnel->getState() & OrvThread::THREAD_STOP_MASK) != 0; }

    test::CapturingLogger log{"debug"};
    test::WebSocketTestPeer peer;
    std::unique_ptr<TunnelTestPeer> server;
    std::unique_ptr<OrvTunnelClientInterface> tunnel;
};

TEST_F(ClientTunnelTest, LocalConnectionsAreAnnouncedAndCarryDataBothWays) {
    openTunnel();
    ASSERT_GT(tunnel->getListeningPort(), 0);
    const auto port = static_cast<unsigned short>(tunnel->getListeningPort());
    LoopbackClient first(port);
    ASSERT_TRUE(server->waitForOpened(1));
    LoopbackClient second(port);
    ASSERT_TRUE(server->waitForOpened(2));
    EXPECT_EQ(server->opened(), (std::vector<uint32_t>{1, 2}));

    const std::string up(300 * 1024 + 5, 'u');
    first.sendAll(up);
    second.sendAll("two");
    ASSERT_TRUE(server->waitForBytes(1, up.size()));
    ASSERT_TRUE(server->waitForBytes(2, 3));
    EXPECT_TRUE(server->received(1) == up);
    EXPECT_EQ(server->received(2), "two");

    std::string down;
    for (int i = 0; i < 200000; ++i) down += static_cast<char>(i * 7);
    server->sendData(1, down, 1000);
    server->sendData(2, "back");
    EXPECT_TRUE(first.readBytes(down.size()) == down);
    EXPECT_EQ(second.readBytes(4), "back");
}

TEST_F(ClientTunnelTest, ListensOnLoopbackOnly) {
    openTunnel();
    const std::string address = otherLocalAddress();
    if (address.empty()) GTEST_SKIP() << "no address besides loopback";
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(tunnel->getListeningPort()));
    ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)), 0) << address;
    ::close(fd);
    EXPECT_TRUE(server->opened().empty());
}

TEST_F(ClientTunnelTest, ClosesTravelBothWays) {
    openTunnel();
    const auto port = static_cast<unsigned short>(tunnel->getListeningPort());
    LoopbackClient leaving(port);
    LoopbackClient closed(port);
    ASSERT_TRUE(server->waitForOpened(2));
    leaving.close();
    EXPECT_TRUE(server->waitForClose(1));
    server->sendData(2, "bye");
    server->sendClose(2);
    EXPECT_EQ(closed.readBytes(3), "bye");
    EXPECT_TRUE(closed.waitForEof());
    ASSERT_TRUE(waitUntil([&] { return tunnel->connectionCount() == 0; }));
    EXPECT_FALSE(server->closed(2));
}

TEST_F(ClientTunnelTest, OpenFromTheServerIsRefused) {
    openTunnel();
    server->sendOpen(7);
    EXPECT_TRUE(server->waitForClose(7));
    EXPECT_TRUE(log.contains("OPEN for connection 7 on a tunnel that listens locally"));
    EXPECT_FALSE(tunnelEnded());
}

TEST_F(ClientTunnelTest, AListenerThatCannotBeSetUpEndsTheTunnel) {
    // The port is taken by another listener on 127.0.0.1.
    test::LoopbackService taken(test::LoopbackService::Mode::Echo);
    openTunnel(taken.port());
    EXPECT_EQ(tunnel->getListeningPort(), -1);
    ASSERT_TRUE(waitUntil([&] { return tunnelEnded(); }));
    EXPECT_TRUE(server->waitForEnd());
    EXPECT_TRUE(log.contains("Can't listen on 127.0.0.1:" + std::to_string(taken.port())));
}

TEST_F(ClientTunnelTest, EndOfTheTunnelClosesTheListenerAndTheLocalConnections) {
    openTunnel();
    const auto port = static_cast<unsigned short>(tunnel->getListeningPort());
    LoopbackClient client(port);
    ASSERT_TRUE(server->waitForOpened(1));
    server->closeSocket();
    ASSERT_TRUE(waitUntil([&] { return tunnelEnded(); }));
    EXPECT_TRUE(client.waitForEof());
    // Nobody listens any more.
    EXPECT_THROW(LoopbackClient late(port), Poco::Exception);
    tunnel.reset();
}

}  // namespace
}  // namespace orv
