// One server connection end to end: the tests' own server on 127.0.0.1 plays
// the product's server, a WebSocket peer plays the page.
#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Poco/Net/WebSocket.h>

#include "client/NativeClient/clipboard/NativeClientClipboard.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "common/net/OrvCertificateHandlers.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "support/X11DisplayTurn.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::PeerConnection;
using test::TestServer;
using test::TestServerOptions;
using test::TestServerSocket;
using test::waitUntil;
using test::WebSocketTestPeer;
namespace msg = test::serverMessages;

CapturingLogger& sharedLog() {
    static CapturingLogger* const logger = new CapturingLogger("trace");
    return *logger;
}

class ServerProxyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        owner.start(-1);
    }
    void TearDown() override {
        // A page that goes away ends the bridge's receive at once.
        if (pageEnd) pageEnd->release();
        proxy.reset();
        owner.stopNativeClient();
    }

    void useServer(const TestServerOptions& options = TestServerOptions()) {
        server = std::make_unique<TestServer>(options);
        NativeClient::instance()->setCsrfToken(options.csrfToken);
        setServerSessionId(options.cookieValue);
    }

    // A page connection on the bridge: the client's end for the proxy, the page's end for the test.
    std::unique_ptr<OrvWebSocket> openPage() {
        auto socket = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        pageEnd = page.accept();
        return socket;
    }

    bool connectProxy(const std::string& pageClientId = "page-id") {
        proxy = std::make_unique<NativeClientServerProxy>(server->url());
        proxy->setOwner(&owner);
        std::unique_ptr<OrvWebSocket> bridge = openPage();
        if (!proxy->connect(bridge, pageClientId, server->options().pathPrefix)) return false;
        EXPECT_FALSE(bridge) << "the proxy takes the page socket";
        proxy->start(-1);
        return true;
    }

    // The next message of `type` that the page received.
    OrvMessage pageMessage(int type) {
        for (int i = 0; i < 20; ++i) {
            const test::PeerFrame frame = pageEnd->receive();
            if (frame.opcode() != Poco::Net::WebSocket::FRAME_OP_TEXT) continue;
            OrvMessage message(frame.payload);
            if (message.valid && message.getType() == type) return message;
        }
        ADD_FAILURE() << "no message of type " << type << " reached the page";
        return OrvMessage(0);
    }

    void pageSends(const std::string& json) { pageEnd->send(json, 0x81); }

    // One logger for the whole program, never destroyed: one-shot paste jobs
    // may still write their last line while a test ends.
    CapturingLogger& log = sharedLog();
    NativeClient owner;
    WebSocketTestPeer page;
    std::shared_ptr<PeerConnection> pageEnd;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<NativeClientServerProxy> proxy;
};

TEST_F(ServerProxyEndToEnd, ConnectsWithATicketTellsThePageItsFeaturesAndTakesTheParameters) {
    TestServerOptions options;
    options.pathPrefix = "/portal";
    useServer(options);
    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(1, 0x600, 1000, 100000)});
    ASSERT_TRUE(connectProxy());

    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->clientId(), "page-id");
    ASSERT_EQ(server->handshakes().size(), 1u);
    EXPECT_EQ(server->handshakes()[0].method, "POST");
    EXPECT_TRUE(server->handshakes()[0].ticketOk);

    OrvMessage features = pageMessage(960);
    EXPECT_TRUE(features.has("NCFeatures") || features.contains("type"));
    ASSERT_TRUE(waitUntil([&] { return proxy->parameters().pasteBandwidth.load() == 100000; }));
    EXPECT_EQ(proxy->clientId(), "srv-id");
    EXPECT_FALSE(log.contains("test-csrf"));
    EXPECT_FALSE(log.contains("test-session"));
}

TEST_F(ServerProxyEndToEnd, APasswordInTheServerAddressStaysOutOfTheConnectAndEndLines) {
    useServer();
    const std::string port = std::to_string(server->port());
    { NativeClientServerProxy withPassword("http://alice:pw-proxy-3@127.0.0.1:" + port + "/"); }
    EXPECT_TRUE(log.contains("Connected to http://alice@127.0.0.1:" + port + "/"));
    EXPECT_TRUE(log.contains("Connection to server http://alice@127.0.0.1:" + port + "/ terminated"));
    EXPECT_FALSE(log.contains("pw-proxy-3"));
}

TEST_F(ServerProxyEndToEnd, PasteArrivesAtTheServerInPacedFragmentsThatJoinToTheText) {
    useServer();
    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(1, 0x600, 1000, 100000)});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    ASSERT_TRUE(waitUntil([&] { return proxy->parameters().pasteBandwidth.load() == 100000; }));

    std::string text;
    for (int i = 0; i < 2500; ++i) text += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(proxy->pasteToServer(text));
    // Three fragments went out whole (their content is checked where the job is tested).
    ASSERT_TRUE(log.waitFor("Done sending paste buffer"));
    ASSERT_TRUE(control->waitForFrames(3));
    std::vector<std::size_t> sizes;
    for (const test::ClientFrame& frame : control->received()) sizes.push_back(frame.payload.size());
    EXPECT_EQ(sizes.size(), 3u);
    EXPECT_EQ(log.count(proxy->getName() + " (Send): Send (" + std::to_string(sizes.at(0)) +
                        " bytes); \"Paste client clipboard\" successfully"), 2);
    EXPECT_TRUE(log.has("DD", "Sending paste buffer 2500 bytes, 100 frags/sec"));
    EXPECT_FALSE(log.contains("ABCDEFGH")) << "paste text went into a log line";
    // The job's last line comes after its last fragment; the logger must outlive it.
    EXPECT_TRUE(waitUntil([&] { return log.contains("Job on delete list: SendPasteData"); }));
}

TEST_F(ServerProxyEndToEnd, ServerClipboardReachesTheLocalClipboardAndThePageGetsTheAcknowledgement) {
    test::DisplayTurn turn;  // the X selections are shared with other test programs
    useServer();
    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(1, 0x600)});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    pageMessage(960);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Server parameter evaluated"); }));

    setLocalClipboard("");
    control->sendText(msg::copyData(1, 2, "from "));
    control->sendText(msg::copyData(2, 2, "server"));
    pageMessage(5001);
    EXPECT_EQ(getClipboardText(), "from server");
}

TEST_F(ServerProxyEndToEnd, EachPeerIsRefusedTheOthersMessages) {
    test::DisplayTurn turn;  // the X selections are shared with other test programs
    useServer();
    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(1, 0x600)});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    pageMessage(960);
    const std::string prefix = proxy->getName() + ": ";

    setLocalClipboard("mine");
    pageSends(msg::copyData(1, 1, "planted"));
    pageSends(msg::serverParameters(4, 0));
    control->sendText(msg::message(5002));
    control->sendText(msg::message(5000, {{"NCAutoSync", 1}}));
    // The two sockets have their own receive threads: no order between them.
    EXPECT_TRUE(log.waitFor(prefix + "Message (type '5000') from the server refused"));
    EXPECT_TRUE(log.waitFor(prefix + "Message (type '206') from the page refused"));
    EXPECT_TRUE(log.waitFor(prefix + "Message (type '101') from the page refused"));
    EXPECT_TRUE(log.waitFor(prefix + "Message (type '5002') from the server refused"));
    EXPECT_EQ(getClipboardText(), "mine");
    EXPECT_EQ(proxy->parameters().numScreens, 1);
    EXPECT_TRUE(control->messagesOfType(105).empty());
    EXPECT_TRUE(control->messagesOfType(5000).empty());
}

TEST_F(ServerProxyEndToEnd, VideoSocketOfAScreenCarriesTheServersClientId) {
    useServer();
    server->setControlScript({msg::clientId("srv id/1"), msg::serverParameters(1, 0x600)});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    pageMessage(960);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Server parameter evaluated"); }));

    pageSends(msg::forSession(12, 0));
    // The parameters follow the set-up, as from a real server: sent at once,
    // they could overtake it on its way from the page and find no session.
    ASSERT_TRUE(log.waitFor(proxy->getName() + ": Received message CLNT_VIDEO_SETUP for session 0"));
    control->sendText(msg::forSession(102, 0));
    std::shared_ptr<TestServerSocket> video = server->acceptVideo();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->clientId(), "srv id/1");
    EXPECT_NE(video->target().find("/ws/desktop/screen/srv%20id%2F1/0"), std::string::npos) << video->target();
}

TEST_F(ServerProxyEndToEnd, ServerClosingItsSocketEndsTheConnectionAndClosesThePage) {
    useServer();
    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(1, 0x600)});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    pageMessage(960);
    const std::string name = proxy->getName();

    control->sendClose();
    EXPECT_TRUE(log.waitFor(name + ": Exiting"));
    EXPECT_TRUE(log.waitFor("NativeClient: ServerProxy '" + name + "' shutdown requested, server already exited"));
    EXPECT_FALSE(proxy->sendToServer("{\"type\":2}", "keyEvent", false)) << "no sender after the end";
    EXPECT_FALSE(proxy->updateWebClient("{\"type\":108}", false)) << "no page socket after the end";
}

TEST_F(ServerProxyEndToEnd, PageClosingItsSocketEndsTheConnection) {
    useServer();
    server->setControlScript({msg::clientId("srv-id")});
    ASSERT_TRUE(connectProxy());
    std::shared_ptr<TestServerSocket> control = server->acceptControl();
    ASSERT_TRUE(control);
    pageMessage(960);
    pageEnd->sendClose(1000);
    EXPECT_TRUE(log.waitFor(proxy->getName() + ": Exiting"));
    EXPECT_TRUE(control->waitClientClosed());
}

TEST_F(ServerProxyEndToEnd, AReconnectStartsFromFreshParameters) {
    useServer();
    server->setControlScript({msg::clientId("srv-id", "6.0")});
    ASSERT_TRUE(connectProxy());
    const std::string first = proxy->getName();
    ASSERT_TRUE(log.waitFor(first + ": Exiting"));
    EXPECT_TRUE(log.has("NN", first + ": Disconnecting from server. Message \"Connection to server not supported, "
                                      "please upgrade client\""));

    server->setControlScript({msg::clientId("srv-id"), msg::serverParameters(2, 0x400)});
    ASSERT_TRUE(connectProxy());
    // The feature bits are applied after the screens are stored: wait for the whole message.
    ASSERT_TRUE(log.waitFor(proxy->getName() + ": Server parameter evaluated"));
    EXPECT_EQ(proxy->parameters().numScreens.load(), 2);
    EXPECT_FALSE(proxy->parameters().pasteEnabled);
    EXPECT_EQ(proxy->parameters().messageFormatVersion, 5);
}

TEST_F(ServerProxyEndToEnd, ARefusedTicketFailsTheConnectAfterTheUsbCheck) {
    useServer();
    server->setTicketStatus(403);
    proxy = std::make_unique<NativeClientServerProxy>(server->url());
    std::unique_ptr<OrvWebSocket> bridge = openPage();
    EXPECT_FALSE(proxy->connect(bridge, "page-id", ""));
    EXPECT_TRUE(bridge) << "the page socket stays the caller's";
    EXPECT_TRUE(proxy->usbWarningGiven());
    const std::string prefix = proxy->getName() + ": ";
    EXPECT_TRUE(log.has("EE", prefix + "Error connecting Server Ctrl-WebSocket"));
    EXPECT_TRUE(log.has("EE", prefix + "Can't connect WebSocket to server"));
    EXPECT_TRUE(server->handshakes().empty());
}

TEST_F(ServerProxyEndToEnd, WithoutADisplayTheConnectFailsAfterABoundedWait) {
    useServer();
    NativeClientServerProxy::setDisplayProbe([] { return false; }, 100);
    proxy = std::make_unique<NativeClientServerProxy>(server->url());
    std::unique_ptr<OrvWebSocket> bridge = openPage();
    EXPECT_FALSE(proxy->connect(bridge, "page-id", ""));
    EXPECT_TRUE(log.has("EE", proxy->getName() + ": No X display could be opened"));
    EXPECT_TRUE(server->tickets().empty());
}

TEST(ServerProxyTls, ASelfSignedServerIsRefusedUntilTheUserAcceptsItsCertificate) {
    NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
    test::TempDir dir;
    test::TestCertificateAuthority ca(dir.path());
    test::CertificateSpec spec;
    spec.signedByCa = false;
    const test::CertificateFiles cert = ca.make("self", spec);
    TestServerOptions options;
    options.certFile = cert.certFile;
    options.keyFile = cert.keyFile;
    TestServer server(options);
    NativeClient::instance()->setCsrfToken(options.csrfToken);
    setServerSessionId(options.cookieValue);
    server.setControlScript({msg::clientId("srv-id")});
    WebSocketTestPeer page;

    auto attempt = [&] {
        auto proxy = std::make_unique<NativeClientServerProxy>(server.url());
        auto bridge = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        page.accept();
        return proxy->connect(bridge, "page-id", "");
    };
    EXPECT_FALSE(attempt());
    EXPECT_TRUE(server.handshakes().empty());

    acceptCertificateForHost("127.0.0.1", cert.sha256);
    EXPECT_TRUE(attempt());
    ASSERT_EQ(server.handshakes().size(), 1u);
    EXPECT_TRUE(server.handshakes()[0].ticketOk);
}

}  // namespace
}  // namespace orv
