#include "client/NativeClient/usb/NativeClientVhProxyProtocol.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Poco/Net/SocketAddress.h>

#include "common/net/OrvMessage.h"
#include "common/system/OrvTime.h"
#include "support/CapturingLogger.h"
#include "support/VhTestProxy.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::VhTestProxy;

const std::string listRequest = R"({"type":324})";

TEST(VhProxyProtocol, NothingListeningFailsAtOnceWithOneLineOfTheAskedLevel) {
    ASSERT_TRUE(test::waitForVhPort(false));
    for (bool logConnectError : {true, false}) {
        CapturingLogger log;
        std::string reply = "stale";
        const uint64_t start = getMonotonicTimeMs();
        EXPECT_FALSE(vhProxyRequest(listRequest, reply, logConnectError));
        EXPECT_LT(getMonotonicTimeMs() - start, 1000u);
        EXPECT_EQ("", reply);
        EXPECT_TRUE(log.has(logConnectError ? "EE" : "DD",
                            "Can't connect locally to server (127.0.0.1:7679) vhproxy not started ?"));
        EXPECT_EQ(1u, log.lines().size()) << log.text();
    }
}

TEST(VhProxyProtocol, EveryReplyFaultEndsInAClearResultWithoutHanging) {
    struct Case {
        const char* fault;
        bool ok;
        const char* reply;  // fragment of the reply on success
        const char* line;   // fragment of a line, or ""
    };
    const Case cases[] = {
        {"", true, "\"VHErrCode\":0", ""},
        {"splitHeader", true, "\"VHErrCode\":0", ""},
        {"embeddedNul", true, "\"type\":324}", ""},
        {"notJson", true, "this is not json", ""},
        {"truncatedBody", false, "", "Received only 40 bytes of message, should be 100"},
        {"zeroLength", false, "", ""},
        {"negativeLength", false, "", "Refusing message size -5"},
        {"hugeLength", false, "", "Refusing message size 2147483647"},
        {"silence", false, "", "Failed to receive message 'no answer within 2000 ms'"},
    };
    VhTestProxy proxy;
    ASSERT_TRUE(proxy.startService());
    for (const Case& c : cases) {
        proxy.setScript(std::string(R"({"fault":")") + c.fault + "\"}");
        CapturingLogger log;
        std::string reply;
        const uint64_t start = getMonotonicTimeMs();
        EXPECT_EQ(c.ok, vhProxyRequest(listRequest, reply, true)) << c.fault << "\n" << log.text();
        EXPECT_LT(getMonotonicTimeMs() - start, 4000u) << c.fault;
        if (c.ok) {
            EXPECT_NE(std::string::npos, reply.find(c.reply)) << c.fault << ": " << reply;
            EXPECT_EQ(std::string::npos, reply.find("tail")) << "text after a NUL byte is dropped";
        } else {
            EXPECT_EQ("", reply) << c.fault;
        }
        if (*c.line != '\0') {
            EXPECT_TRUE(log.contains(c.line)) << c.fault << "\n" << log.text();
        }
        if (std::string(c.fault) == "silence") {
            proxy.stopService();  // still sleeping: start afresh for the next case
            ASSERT_TRUE(proxy.startService());
        }
    }
}

TEST(VhProxyProtocol, StatusProbeReadsVersionAndFlags) {
    struct Case {
        const char* script;
        bool compatible;
        bool running;
        const char* warning;
    };
    const Case cases[] = {
        {R"({"version":"16.0.0"})", true, true, ""},
        {R"({"version":"16.0.0 "})", false, true, "Running version: '16.0.0 '.  Required version: '16.0.0'"},
        {R"({"version":"16.0"})", false, true, "Running version: '16.0'."},
        {R"({"version":""})", false, true, "Running version: unknown.  Required version: '16.0.0'"},
        {R"({"svrRunning":0})", true, false, ""},
    };
    VhTestProxy proxy;
    ASSERT_TRUE(proxy.startService());
    for (const Case& c : cases) {
        proxy.setScript(c.script);
        CapturingLogger log;
        bool running = !c.running, service = false, compatible = !c.compatible;
        ASSERT_TRUE(checkVHProxyVersion(&running, &service, &compatible)) << c.script;
        EXPECT_EQ(c.compatible, compatible) << c.script;
        EXPECT_EQ(c.running, running) << c.script;
        EXPECT_TRUE(service);
        if (*c.warning != '\0') {
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        }
    }
    proxy.setScript(R"({"fault":"notJson"})");
    CapturingLogger log;
    bool compatible = true;
    EXPECT_FALSE(checkVHProxyVersion(nullptr, nullptr, &compatible)) << "a reply that is no JSON is no answer";
    EXPECT_TRUE(compatible) << "outputs untouched";
    EXPECT_TRUE(log.contains("no JSON object"));
}

TEST(VhProxyProtocol, AListenerOfAnotherUserIsNeverAsked) {
    ASSERT_TRUE(test::waitForVhPort(false));
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Any local user may bind the port while the proxy is down.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(VH_PROXY_PORT);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        pollfd waiting{fd, POLLIN, 0};
        ::_exit(::poll(&waiting, 1, 1500) > 0 ? 1 : 0);  // 1: the client connected
    }
    ::close(ready[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) {
        int status = 0;
        ::waitpid(child, &status, 0);
        FAIL() << "the listener of user nobody did not start, status " << status;
    }
    ::close(ready[0]);
    {
        CapturingLogger log;
        std::string reply;
        EXPECT_FALSE(vhProxyRequest(listRequest, reply, true));
        EXPECT_TRUE(log.contains("The listener on 127.0.0.1:7679 does not belong to root, not using it")) << log.text();
        bool compatible = false;
        EXPECT_FALSE(checkVHProxyVersion(nullptr, nullptr, &compatible));
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the client connected to a listener that is not root's";
    test::waitForVhPort(false);
}

TEST(VhProxyProtocol, ProcTableOwnersAreReadPerListener) {
    const std::string header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    struct Case {
        std::string rows;
        bool trusted;
        bool any;
    };
    const Case cases[] = {
        {"   0: 0100007F:1DFF 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1\n", true, true},
        {"   0: 0100007F:1DFF 00000000:0000 0A 00000000:00000000 00:00000000 00000000 65534        0 1\n", false, true},
        {"   0: 00000000:1DFF 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1\n", false, true},
        {"   0: 0100007F:1DFF 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 1\n", true, false},
        {"   0: 0100007F:1DFE 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1\n", true, false},
    };
    for (const Case& c : cases) {
        bool any = false;
        EXPECT_EQ(c.trusted, vhListenersOwnedByRoot(header + c.rows, VH_PROXY_PORT, any)) << c.rows;
        EXPECT_EQ(c.any, any) << c.rows;
    }
}

TEST(VhProxyProtocol, ListeningSideAcceptsWithATimeOutAndSharesNoPort) {
    ASSERT_TRUE(test::waitForVhPort(false));
    ASSERT_TRUE(VHInitServer());
    Poco::Net::StreamSocket accepted;
    const uint64_t start = getMonotonicTimeMs();
    EXPECT_EQ(0, VHAcceptConnection(60, accepted));
    EXPECT_GE(getMonotonicTimeMs() - start, 50u);

    Poco::Net::StreamSocket client;
    client.connect(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(VH_PROXY_PORT)));
    ASSERT_EQ(1, VHAcceptConnection(1000, accepted));
    ASSERT_TRUE(VHSendFrame("", client)) << "an empty text is the length 0 alone";
    accepted.setReceiveTimeout(Poco::Timespan(1, 0));
    CapturingLogger log;
    EXPECT_EQ("", VHReceiveFrame(accepted));
    EXPECT_TRUE(log.lines().empty()) << "a frame of length 0 is empty, not failed: " << log.text();
    VHCloseServer();

    VhTestProxy proxy;
    ASSERT_TRUE(proxy.startService());
    CapturingLogger bindLog;
    EXPECT_FALSE(VHInitServer()) << "a second listener must not share the proxy's port";
    EXPECT_TRUE(bindLog.contains("VHInitServer: Bind of socket failed")) << bindLog.text();
}

}  // namespace
}  // namespace orv
