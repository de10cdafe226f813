// USB forwarding through a whole server connection: the tests' server sends
// the USB messages on the control socket, the test suite's privileged proxy
// serves the devices, a WebSocket peer plays the page.
#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Poco/Net/WebSocket.h>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/NativeClient/usb/NativeClientVhSupport.h"
#include "common/net/OrvFieldNames.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "common/virtualhere/VhIntegration.h"
#include "support/CapturingLogger.h"
#include "support/TestServer.h"
#include "support/VhTestProxy.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::PeerConnection;
using test::TestServer;
using test::TestServerSocket;
using test::VhTestProxy;
using test::waitUntil;
using test::WebSocketTestPeer;
namespace msg = test::serverMessages;

CapturingLogger& sharedLog() {
    static CapturingLogger* const logger = new CapturingLogger("trace");
    return *logger;
}

std::string device(const std::string& address, const std::string& name) {
    return R"({"VHDevAddress":")" + address + R"(","VHDevPrettyName":")" + name +
           R"(","VHDevProductId":1,"VHDevVendorId":2,"VHDevPath":"/p/)" + address + R"(","VHDevState":0})";
}

const std::string twoDevices =
    "{\"devices\":[" + device("h.1", "Yubikey 5") + "," + device("h.2", "Mouse") + "],\"svrName\":\"usbhost\"}";

std::string allowList(const std::string& text) { return msg::message(101, {{"SrvAllowedUSBDevs", text}}); }

std::vector<std::string> deviceNames(const OrvMessage& message) {
    std::vector<std::string> names;
    if (!message.valid || !message.object->has(ORV_MSG_VH_DEVICE_LIST)) return names;
    auto array = message.object->getArray(ORV_MSG_VH_DEVICE_LIST);
    for (size_t i = 0; i < array->size(); ++i)
        names.push_back(array->getObject(static_cast<unsigned>(i))->getValue<std::string>(ORV_MSG_VH_DEV_PRETTY_NAME));
    return names;
}

// The types of the requests the test proxy received, in order.
std::vector<int> requestTypes(const VhTestProxy& proxy) {
    std::vector<int> types;
    for (const std::string& text : proxy.requests()) {
        OrvMessage message(text);
        types.push_back(message.valid ? message.getType() : -1);
    }
    return types;
}

bool contains(const std::vector<int>& types, int type) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

// One connection: the proxy, its page and the server's end of its control socket.
struct Connection {
    std::unique_ptr<NativeClientServerProxy> proxy;
    std::shared_ptr<PeerConnection> page;
    std::shared_ptr<TestServerSocket> control;

    // The next message of `type` that the page received.
    OrvMessage pageMessage(int type) {
        for (int i = 0; i < 30; ++i) {
            const test::PeerFrame frame = page->receive();
            if (frame.opcode() != Poco::Net::WebSocket::FRAME_OP_TEXT) continue;
            OrvMessage message(frame.payload);
            if (message.valid && message.getType() == type) return message;
        }
        ADD_FAILURE() << "no message of type " << type << " reached the page";
        return OrvMessage(0);
    }
};

class ServerProxyUsb : public ::testing::Test {
protected:
    void SetUp() override {
        log.clear();
        test::resetVhSupportState();
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        owner.start(-1);
        NativeClient::instance()->setCsrfToken(server.options().csrfToken);
        setServerSessionId(server.options().cookieValue);
    }
    void TearDown() override {
        for (Connection* c : {&first, &second}) {
            // A page that goes away ends the bridge's receive at once.
            if (c->page) c->page->release();
            c->proxy.reset();
        }
        owner.stopNativeClient();
        test::resetVhSupportState();
    }

    // Makes and starts a connection; the server's script runs on its control socket.
    void open(Connection& c, const std::vector<std::string>& script) {
        server.setControlScript(script);
        c.proxy = std::make_unique<NativeClientServerProxy>(server.url());
        c.proxy->setOwner(&owner);
        auto bridge = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        c.page = page.accept();
        ASSERT_TRUE(c.proxy->connect(bridge, "page-id", ""));
        c.proxy->start(-1);
        c.control = server.acceptControl();
        ASSERT_TRUE(c.control);
    }

    bool registered(const Connection& c) {
        OrvScopedLock lock(&vhSupportMutex);
        return vhServerProxy == static_cast<NativeClientVhServerLink*>(c.proxy.get());
    }

    CapturingLogger& log = sharedLog();
    VhTestProxy vhproxy;
    NativeClient owner;
    WebSocketTestPeer page;
    TestServer server;
    Connection first;
    Connection second;
};

TEST_F(ServerProxyUsb, ServerUsbMessagesReachTheSupportAndItsAnswersReachThePageAndTheServer) {
    vhproxy.setScript(twoDevices);
    ASSERT_TRUE(vhproxy.startService());
    open(first, {msg::clientId("srv-id"), msg::serverParameters(1, 0x600), allowList("yubikey")});
    first.pageMessage(960);
    ASSERT_TRUE(log.waitFor(first.proxy->getName() + ": Server allows devices in this list to connect 'yubikey'"));

    // The list request: the proxy is found running, asked, and the page sees the allowed device only.
    first.control->sendText(msg::message(324));
    EXPECT_EQ((std::vector<std::string>{"Yubikey 5"}), deviceNames(first.pageMessage(325)));
    EXPECT_TRUE(contains(requestTypes(vhproxy), 324));

    // A bind of a listed device: done by the proxy, the page gets its answer, the server the notice.
    first.control->sendText(msg::message(326, {{"VHDevAddress", "h.1"}}));
    ASSERT_TRUE(first.control->waitForMessages(326));
    const OrvMessage notice(first.control->messagesOfType(326).back());
    EXPECT_EQ("h.1", notice.getString(ORV_MSG_VH_DEV_ADDRESS));
    EXPECT_EQ("usbhost", notice.getString(ORV_MSG_VH_SVR_NAME));
    EXPECT_TRUE(contains(requestTypes(vhproxy), 326));

    // An address that is no record of the list never reaches the proxy; the page hears why.
    vhproxy.clearRequests();
    first.control->sendText(msg::message(327, {{"VHDevAddress", "h.9"}}));
    const OrvMessage refusal = first.pageMessage(325);
    EXPECT_EQ(2, refusal.getInt(ORV_MSG_VH_ERR_TYPE));
    EXPECT_NE(std::string::npos, refusal.getString(ORV_MSG_VH_ERR_MSG).find("unknown device"));
    EXPECT_FALSE(contains(requestTypes(vhproxy), 327));
    EXPECT_EQ(1u, first.control->messagesOfType(326).size());
    EXPECT_TRUE(first.control->messagesOfType(327).empty());
}

TEST_F(ServerProxyUsb, TheUsbTunnelIsSetUpOnlyWhenTheVersionChecksPass) {
    struct Case {
        const char* protocol;
        bool tunnel;
    };
    const Case cases[] = {{"5.0", true}, {"5.1", false}, {"6.0", false}};
    ASSERT_TRUE(vhproxy.startService());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        test::resetVhSupportState();
        vhproxy.clearRequests();
        log.clear();
        Connection connection;
        open(connection, {msg::clientId("srv-id", c.protocol)});
        // The features go to the page after the version checks and the tunnel's set-up.
        connection.pageMessage(960);
        if (c.tunnel) {
            std::shared_ptr<TestServerSocket> tunnel = server.acceptTunnel();
            ASSERT_TRUE(tunnel);
            EXPECT_NE(std::string::npos, tunnel->target().find("/ws/tunnel/srv-id/0/VHTun-")) << tunnel->target();
            EXPECT_NE(std::string::npos, tunnel->target().find("/17570/17574")) << tunnel->target();
            EXPECT_TRUE(contains(requestTypes(vhproxy), 334)) << "the proxy is told that the tunnel is up";
            EXPECT_TRUE(vhIntegrationEnabled.load());
        } else {
            EXPECT_FALSE(log.contains("Setting up VH tunnel"));
            EXPECT_FALSE(contains(requestTypes(vhproxy), 334));
        }
        if (std::string(c.protocol) == "5.1") {
            EXPECT_FALSE(vhIntegrationEnabled.load());
            EXPECT_FALSE(usbForwardingEnabled.load()) << "the page's view of USB follows the switch";
        }
        connection.page->release();
        connection.proxy.reset();
    }
    for (const auto& socket : server.sockets()) {
        if (socket->kind() == TestServerSocket::Kind::Tunnel) {
            EXPECT_TRUE(socket->waitClientClosed());
        }
    }
}

TEST_F(ServerProxyUsb, ASecondConnectionRegisteringBeforeTheFirstGoesStaysRegistered) {
    vhproxy.setScript(twoDevices);
    ASSERT_TRUE(vhproxy.startService());
    // Not host: no USB tunnel, only the registration is under test.
    open(first, {msg::clientId("srv-1", "5.0", "16.0.0", false, false)});
    EXPECT_TRUE(registered(first));
    open(second, {msg::clientId("srv-2", "5.0", "16.0.0", false, false)});
    EXPECT_TRUE(log.contains("RegisterServerProxy, previous instance might not have been unregistered"));
    EXPECT_TRUE(registered(second));

    // The old connection's parameters no longer steer the list.
    first.control->sendText(allowList("mouse"));
    ASSERT_TRUE(log.waitFor(first.proxy->getName() + ": Server parameter evaluated"));
    second.control->sendText(allowList("yubikey"));
    ASSERT_TRUE(log.waitFor(second.proxy->getName() + ": Server parameter evaluated"));

    // The old connection goes away late; the new one keeps the registration.
    first.page->release();
    first.proxy.reset();
    EXPECT_TRUE(registered(second));
    second.control->sendText(msg::message(324));
    EXPECT_EQ((std::vector<std::string>{"Yubikey 5"}), deviceNames(second.pageMessage(325)));

    second.page->release();
    second.proxy.reset();
    OrvScopedLock lock(&vhSupportMutex);
    EXPECT_EQ(nullptr, vhServerProxy);
}

}  // namespace
}  // namespace orv
