// A port tunnel through a whole server connection: the tests' server asks for
// it on the control socket and relays on its tunnel socket, a local echo
// service is what the server reaches, a WebSocket peer plays the page.
#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <Poco/Net/WebSocket.h>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/tunnel/OrvTunnelFrame.h"
#include "common/config/ConfigIntValue.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/CapturingLogger.h"
#include "support/LoopbackTcp.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::LoopbackService;
using test::PeerConnection;
using test::TestServer;
using test::TestServerSocket;
using test::waitUntil;
using test::WebSocketTestPeer;
namespace msg = test::serverMessages;

CapturingLogger& sharedLog() {
    static CapturingLogger* const logger = new CapturingLogger("trace");
    return *logger;
}

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Where `first` occurs in the log before `second`; both must be there.
bool loggedBefore(const CapturingLogger& log, const std::string& first, const std::string& second) {
    const std::string text = log.text();
    const std::size_t a = text.find(first);
    const std::size_t b = text.find(second);
    return a != std::string::npos && b != std::string::npos && a < b;
}

class ServerProxyTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        savedPort = configVirtualHereServerPort.get();
        // The server tunnel reaches the local service at the integration's server port.
        ASSERT_TRUE(configVirtualHereServerPort.setValue(service.port()));
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        owner.start(-1);
        NativeClient::instance()->setCsrfToken(server.options().csrfToken);
        setServerSessionId(server.options().cookieValue);

        // Not host: the connection makes no USB tunnel of its own.
        server.setControlScript({msg::clientId("srv-id", "5.0", "16.0.0", false, false), msg::serverParameters()});
        proxy = std::make_unique<NativeClientServerProxy>(server.url());
        proxy->setOwner(&owner);
        auto bridge = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        pageEnd = page.accept();
        ASSERT_TRUE(proxy->connect(bridge, "page-id", ""));
        proxy->start(-1);
        control = server.acceptControl();
        ASSERT_TRUE(control);
        ASSERT_TRUE(log.waitFor(proxy->getName() + ": Server parameter evaluated"));
    }
    void TearDown() override {
        if (pageEnd) pageEnd->release();
        proxy.reset();
        owner.stopNativeClient();
        configVirtualHereServerPort.setValue(savedPort);
    }

    // The server asks for tunnel `id`; the tunnel socket it then accepts.
    std::shared_ptr<TestServerSocket> askForTunnel(const std::string& id) {
        control->sendText(msg::tunnelControl(id, 0));
        std::shared_ptr<TestServerSocket> tunnel = server.acceptTunnel();
        EXPECT_TRUE(tunnel) << "no tunnel socket for " << id;
        return tunnel;
    }

    CapturingLogger& log = sharedLog();
    LoopbackService service{LoopbackService::Mode::Echo};
    int savedPort = 0;
    NativeClient owner;
    WebSocketTestPeer page;
    TestServer server;
    std::shared_ptr<PeerConnection> pageEnd;
    std::unique_ptr<NativeClientServerProxy> proxy;
    std::shared_ptr<TestServerSocket> control;
};

TEST_F(ServerProxyTunnel, TheServersTunnelReachesALocalServiceByteExactAndItsDisconnectStopsIt) {
    std::shared_ptr<TestServerSocket> tunnel = askForTunnel("tun-1");
    ASSERT_TRUE(tunnel);
    EXPECT_EQ("srv-id", tunnel->clientId());
    EXPECT_NE(std::string::npos, tunnel->target().find("/ws/tunnel/srv-id/0/tun-1/" + std::to_string(service.port()) +
                                                       "/17574"))
        << tunnel->target();

    // Small, odd, exactly one frame, and many frames of a size that never
    // lines up with the local reads; all connections at once.
    const std::vector<std::string> payloads = {"x", randomBytes(1000, 1), randomBytes(TUNNEL_MAX_PAYLOAD, 2),
                                               randomBytes(300 * 1024 + 7, 3)};
    const std::vector<std::size_t> frameSizes = {1, 333, TUNNEL_MAX_PAYLOAD, 7777};
    for (uint32_t id = 1; id <= payloads.size(); ++id) tunnel->sendTunnelOpen(id);
    ASSERT_TRUE(waitUntil([&] { return service.accepted() == 4; }));
    for (uint32_t id = 1; id <= payloads.size(); ++id) tunnel->sendTunnelData(id, payloads[id - 1], frameSizes[id - 1]);
    for (uint32_t id = 1; id <= payloads.size(); ++id) {
        ASSERT_TRUE(tunnel->waitForTunnelBytes(id, payloads[id - 1].size())) << "connection " << id;
        EXPECT_TRUE(tunnel->tunnelReceived(id) == payloads[id - 1]) << "connection " << id;
    }
    EXPECT_EQ(0, tunnel->tunnelMalformedFrames());

    // The server closes one connection: only its local socket ends.
    tunnel->sendTunnelClose(2);
    ASSERT_TRUE(waitUntil([&] { return service.ended() == 1; }));

    // The server's disconnect: the tunnel socket and every local connection
    // close, and its threads are joined before the next message is handled.
    control->sendText(msg::tunnelControl("tun-1", 1));
    EXPECT_TRUE(tunnel->waitClientClosed());
    EXPECT_TRUE(waitUntil([&] { return service.ended() == 4; }));
    std::shared_ptr<TestServerSocket> next = askForTunnel("tun-2");
    ASSERT_TRUE(next);
    ASSERT_TRUE(log.waitFor(proxy->getName() + ": Tunnel 'tun-2' is setup at ports " +
                            std::to_string(service.port()) + "/17574"));
    EXPECT_TRUE(log.has("NN", proxy->getName() + ": Disconnecting tunnel to server"));
    EXPECT_TRUE(loggedBefore(log, "Tunnel tun-1: Relay ended", "Tunnel 'tun-2' is setup"));

    // The new tunnel works as the first did.
    next->sendTunnelOpen(9);
    next->sendTunnelData(9, "again");
    ASSERT_TRUE(next->waitForTunnelBytes(9, 5));
    EXPECT_EQ("again", next->tunnelReceived(9));
}

TEST_F(ServerProxyTunnel, TheServerClosingTheTunnelSocketStopsItAndANewOneMayFollow) {
    std::shared_ptr<TestServerSocket> tunnel = askForTunnel("tun-1");
    ASSERT_TRUE(tunnel);
    tunnel->sendTunnelOpen(1);
    tunnel->sendTunnelOpen(2);
    ASSERT_TRUE(waitUntil([&] { return service.accepted() == 2; }));

    tunnel->sendClose();
    EXPECT_TRUE(log.waitFor("Tunnel tun-1: Tunnel socket closed by the server"));
    EXPECT_TRUE(waitUntil([&] { return service.ended() == 2; })) << "the local connections end with the tunnel";
    // The next control message lets the connection clean the ended tunnel up.
    control->sendText(msg::kbmControl(true));
    EXPECT_TRUE(log.waitFor("Tunnel to peer collapsed, cleaning up ..."));

    std::shared_ptr<TestServerSocket> next = askForTunnel("tun-2");
    ASSERT_TRUE(next);
    next->sendTunnelOpen(1);
    next->sendTunnelData(1, "after");
    ASSERT_TRUE(next->waitForTunnelBytes(1, 5));
    EXPECT_EQ("after", next->tunnelReceived(1));
}

TEST_F(ServerProxyTunnel, ASecondRequestWhileATunnelRunsKeepsTheFirst) {
    std::shared_ptr<TestServerSocket> tunnel = askForTunnel("tun-1");
    ASSERT_TRUE(tunnel);
    control->sendText(msg::tunnelControl("tun-2", 0));
    control->sendText(msg::tunnelControl("tun-3", 7));
    EXPECT_TRUE(log.waitFor(proxy->getName() + ": Retrieved invalid value 7 for TunnelCmd (ORV_TUN_CMD)"));
    EXPECT_EQ(nullptr, server.acceptTunnel(200));
    tunnel->sendTunnelOpen(1);
    tunnel->sendTunnelData(1, "still here");
    ASSERT_TRUE(tunnel->waitForTunnelBytes(1, 10));
    EXPECT_EQ("still here", tunnel->tunnelReceived(1));
}

}  // namespace
}  // namespace orv
