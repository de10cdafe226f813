// The server connection record and the ticketed WebSocket connector, against
// the tests' own server over real sockets (plain and TLS).
#include "client/NativeClient/server/ServerWebSocket.h"

#include <gtest/gtest.h>

#include <Poco/Buffer.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/StreamCopier.h>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvCertificateHandlers.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestServer.h"

namespace orv {
namespace {

using test::TestServer;
using test::TestServerSocket;

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        NativeClient::instance()->setCsrfToken("test-csrf");
        setServerSessionId("test-session");
    }
    void TearDown() override {
        NativeClient::instance()->setCsrfToken("");
        setServerSessionId("");
    }

    static std::unique_ptr<ServerConnection> recordFor(const TestServer& server, const std::string& prefix = "") {
        return std::make_unique<ServerConnection>("127.0.0.1", server.secure(), server.port(), prefix);
    }

    // The first frame the client receives on `ws`, as text.
    static std::string receiveText(OrvWebSocket& ws) {
        std::vector<char> buffer(4096);
        for (int i = 0; i < 10; ++i) {
            const int n = ws.receiveFrame(buffer.data(), static_cast<int>(buffer.size()) - 1);
            if (n > 0) return std::string(buffer.data(), static_cast<size_t>(n));
            if (n < 0) break;
        }
        return std::string();
    }
};

TEST(ServerConnectionAddress, FixesSchemeHostAndPortFromTheServerAddress) {
    // A secure record sets up the client side of TLS over the default context.
    installClientCertificateHandler(clientContextForHost("127.0.0.1"));
    struct Case {
        const char* url;
        const char* host;
        bool secure;
        int port;
        const char* origin;
        const char* urlBase;
    };
    const Case cases[] = {
        {"https://example.com/", "example.com", true, 443, "https://example.com", "https://example.com"},
        {"https://example.com:8443/page", "example.com", true, 8443, "https://example.com:8443",
         "https://example.com"},
        {"HTTP://10.0.0.1/", "10.0.0.1", false, 80, "http://10.0.0.1", "http://10.0.0.1"},
        {"http://10.0.0.1:8080", "10.0.0.1", false, 8080, "http://10.0.0.1:8080", "http://10.0.0.1"},
        {"https://[::1]:9443/", "::1", true, 9443, "https://[::1]:9443", "https://[::1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto record = ServerConnection::fromServerUrl(c.url);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->host(), c.host);
        EXPECT_EQ(record->secure(), c.secure);
        EXPECT_EQ(record->port(), c.port);
        EXPECT_EQ(record->origin(), c.origin);
        EXPECT_EQ(record->urlBase(), c.urlBase);
    }
    for (const char* bad : {"ftp://example.com/", "unconnected", "https:///path", ""})
        EXPECT_FALSE(ServerConnection::fromServerUrl(bad)) << bad;
}

TEST(ServerConnectionAddress, PathPrefixSegmentsAreEncodedOneByOne) {
    // Nothing in the prefix can add a query or a fragment or climb out of it.
    EXPECT_EQ(ServerConnection("h", false, 80, "/a b/../c/./?x#y").urlBase(), "http://h/a%20b/c/%3Fx%23y");
    EXPECT_EQ(ServerConnection("h", false, 80, "").urlBase(), "http://h");
}

TEST_F(ConnectorTest, ControlSocketGetsTicketPostHandshakeAndFirstFrame) {
    TestServer server;
    server.setControlScript({test::serverMessages::clientId("server-id")});
    auto record = recordFor(server);
    std::unique_ptr<OrvWebSocket> ws = connectControlWebSocket(record.get(), "page-client");
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->label(), "page-client");
    // Accepted once the server took the ticket, which it records first.
    auto control = server.acceptControl();
    ASSERT_TRUE(control);

    const std::string url = "http://127.0.0.1/ws/desktop/native-ctrl/page-client";
    const auto tickets = server.tickets();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].uri, url);
    EXPECT_TRUE(tickets[0].cookieOk);
    EXPECT_TRUE(tickets[0].originOk);
    EXPECT_TRUE(tickets[0].csrfOk);
    const auto handshakes = server.handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].method, "POST");
    EXPECT_EQ(handshakes[0].target, url);
    EXPECT_TRUE(handshakes[0].cookieOk);
    EXPECT_TRUE(handshakes[0].originOk);
    EXPECT_TRUE(handshakes[0].ticketOk);

    EXPECT_EQ(control->clientId(), "page-client");
    EXPECT_EQ(receiveText(*ws), test::serverMessages::clientId("server-id"));
    ASSERT_EQ(ws->sendText("{\"type\":2}", 10), 10);
    EXPECT_TRUE(control->waitForMessages(2));
}

TEST_F(ConnectorTest, PathsCarryIdsAsSingleEncodedSegments) {
    test::TestServerOptions options;
    options.pathPrefix = "/portal";
    TestServer prefixed(options);
    auto prefixedRecord = recordFor(prefixed, "/portal");

    auto control = connectControlWebSocket(prefixedRecord.get(), "a/b c?d");
    ASSERT_TRUE(control);
    auto controlSide = prefixed.acceptControl();
    ASSERT_TRUE(controlSide);
    EXPECT_EQ(controlSide->target(), "http://127.0.0.1/portal/ws/desktop/native-ctrl/a%2Fb%20c%3Fd");
    EXPECT_EQ(controlSide->clientId(), "a/b c?d");
    EXPECT_EQ(prefixed.tickets().at(0).uri, controlSide->target());

    auto video = connectVideoWebSocket(prefixedRecord.get(), "abc", 2);
    ASSERT_TRUE(video);
    auto videoSide = prefixed.acceptVideo();
    ASSERT_TRUE(videoSide);
    EXPECT_EQ(videoSide->target(), "http://127.0.0.1/portal/ws/desktop/screen/abc/2");
    EXPECT_EQ(video->label(), "abc");

    auto tunnel = connectTunnelWebSocket(prefixedRecord.get(), "abc", 0, "VHTun-1", 17570, 17574);
    ASSERT_TRUE(tunnel);
    auto tunnelSide = prefixed.acceptTunnel();
    ASSERT_TRUE(tunnelSide);
    EXPECT_EQ(tunnelSide->segments(),
              (std::vector<std::string>{"tunnel", "abc", "0", "VHTun-1", "17570", "17574"}));

    // Each socket has had a ticket of its own.
    EXPECT_EQ(prefixed.tickets().size(), 3u);
    EXPECT_EQ(prefixed.refusedTickets(), 0);
}

TEST_F(ConnectorTest, UnusableIdsAreRefusedBeforeAnyRequest) {
    TestServer server;
    auto record = recordFor(server);
    test::CapturingLogger log("debug");
    for (const std::string& id : {std::string(), std::string(300, 'x'), std::string("a\nb"), std::string("..")}) {
        EXPECT_FALSE(connectControlWebSocket(record.get(), id));
        EXPECT_FALSE(connectVideoWebSocket(record.get(), id, 0));
    }
    EXPECT_FALSE(connectVideoWebSocket(record.get(), "abc", -1));
    EXPECT_FALSE(connectTunnelWebSocket(record.get(), "abc", 0, "bad\x01id", 1, 2));
    EXPECT_TRUE(server.tickets().empty());
    EXPECT_FALSE(log.contains("a\nb"));
}

TEST_F(ConnectorTest, RefusedTicketRequestsOpenNoSocket) {
    struct Case {
        const char* name;
        int status;
        bool chunked;
        const char* csrf;
        const char* session;
        const char* notice;
    };
    const Case cases[] = {
        {"403 answer", 403, false, "test-csrf", "test-session",
         "Received 403 status during authTokenRequest, response length: 7"},
        {"chunked 200", 0, true, "test-csrf", "test-session",
         "Received 200 status during authTokenRequest, response length: -1"},
        {"wrong CSRF token", 0, false, "other", "test-session",
         "Received 403 status during authTokenRequest, response length: 7"},
        {"wrong session cookie", 0, false, "test-csrf", "other",
         "Received 403 status during authTokenRequest, response length: 7"},
        {"empty token and cookie", 0, false, "", "",
         "Received 403 status during authTokenRequest, response length: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.setTicketStatus(c.status);
        server.setTicketChunked(c.chunked);
        NativeClient::instance()->setCsrfToken(c.csrf);
        setServerSessionId(c.session);
        auto record = recordFor(server);
        test::CapturingLogger log("debug");
        EXPECT_FALSE(connectControlWebSocket(record.get(), "abc"));
        EXPECT_TRUE(log.has("NN", c.notice)) << log.text();
        EXPECT_EQ(server.tickets().size(), 1u);
        EXPECT_TRUE(server.handshakes().empty());
    }
}

TEST_F(ConnectorTest, LongTicketIsSentWhole) {
    TestServer server;
    server.setTicketLength(20000);
    auto record = recordFor(server);
    auto ws = connectControlWebSocket(record.get(), "abc");
    ASSERT_TRUE(ws);
    EXPECT_TRUE(server.acceptControl()) << "the server took the ticket";
}

TEST_F(ConnectorTest, ServerRefusesAReplayedOrWrongTicket) {
    TestServer server;
    const std::string url = "http://127.0.0.1/ws/desktop/native-ctrl/abc";
    // A ticket the way the client asks for one.
    auto ticketFor = [&](const std::string& uri) {
        Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/resource-ticket",
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        Poco::Net::NameValueCollection cookies;
        cookies.add("httpSID", "test-session");
        request.setCookies(cookies);
        request.set("Origin", server.origin());
        Poco::Net::HTMLForm form;
        form.add("uri", uri);
        form.add("CSRFToken", "test-csrf");
        form.prepareSubmit(request);
        form.write(session.sendRequest(request));
        Poco::Net::HTTPResponse response;
        std::string ticket;
        Poco::StreamCopier::copyToString(session.receiveResponse(response), ticket);
        return ticket;
    };
    // Sends `ticket` as the first frame; true when the server keeps the socket open.
    auto accepted = [&](const std::string& ticket) {
        Poco::Net::HTTPClientSession session("127.0.0.1", server.port());
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, url, Poco::Net::HTTPMessage::HTTP_1_1);
        Poco::Net::NameValueCollection cookies;
        cookies.add("httpSID", "test-session");
        request.setCookies(cookies);
        request.set("Origin", server.origin());
        Poco::Net::HTTPResponse response;
        Poco::Net::WebSocket ws(session, request, response);
        ws.sendFrame(ticket.data(), static_cast<int>(ticket.size()));
        ws.setReceiveTimeout(Poco::Timespan(0, 300000));
        try {
            Poco::Buffer<char> buffer(0);
            int flags = 0;
            ws.receiveFrame(buffer, flags);
            return (flags & 0x0F) != Poco::Net::WebSocket::FRAME_OP_CLOSE;
        } catch (const Poco::TimeoutException&) {
            return true;
        }
    };
    const std::string ticket = ticketFor(url);
    EXPECT_TRUE(accepted(ticket));
    EXPECT_FALSE(accepted(ticket)) << "a ticket is good for one socket";
    EXPECT_FALSE(accepted("made-up"));
    EXPECT_FALSE(accepted(ticketFor("http://127.0.0.1/ws/desktop/native-ctrl/other"))) << "bound to its URL";
    EXPECT_EQ(server.refusedTickets(), 3);
}

TEST_F(ConnectorTest, UnreachableServerGivesNullWithCriticalLine) {
    unsigned short port = 0;
    {
        TestServer gone;
        port = gone.port();
    }
    ServerConnection record("127.0.0.1", false, port);
    test::CapturingLogger log("debug");
    EXPECT_FALSE(connectControlWebSocket(&record, "abc"));
    EXPECT_FALSE(log.matching("Error retrieving authToken from server: ").empty()) << log.text();
    EXPECT_FALSE(log.contains(" connected"));
}

TEST_F(ConnectorTest, SecretsStayOutOfEveryLogLine) {
    TestServer server;
    auto record = recordFor(server);
    test::CapturingLogger log("trace");
    debugComponentMask.store(~0ULL);
    traceComponentMask.store(~0ULL);
    auto ws = connectControlWebSocket(record.get(), "abc");
    debugComponentMask.store(0);
    traceComponentMask.store(0);
    ASSERT_TRUE(ws);
    EXPECT_TRUE(log.contains("Requesting authToken for URI 'http://127.0.0.1/ws/desktop/native-ctrl/abc'"));
    const std::string text = log.text();
    EXPECT_EQ(text.find("test-csrf"), std::string::npos);
    EXPECT_EQ(text.find("test-session"), std::string::npos);
    EXPECT_EQ(text.find("ticket-"), std::string::npos);
}

// TLS: a certificate the client can verify connects; one it cannot is
// refused unless the user accepted it for the host or switched the check off.
class SecureConnectorTest : public ConnectorTest {
protected:
    struct Certificates {
        test::TempDir dir;
        test::TestCertificateAuthority ca{dir.path()};
        test::CertificateFiles good = ca.make("good", test::CertificateSpec{});
        test::CertificateFiles selfSigned = make("self");
        test::CertificateFiles selfSignedAccepted = make("self-accepted");
        test::CertificateFiles selfSignedIgnored = make("self-ignored");
        test::CertificateFiles make(const std::string& name) {
            test::CertificateSpec spec;
            spec.signedByCa = false;
            return ca.make(name, spec);
        }
    };
    static void SetUpTestSuite() { certs = new Certificates; }
    static void TearDownTestSuite() {
        delete certs;
        certs = nullptr;
    }
    void SetUp() override {
        ConnectorTest::SetUp();
        configIgnoreCertificateError.setValue(false);
        installClientCertificateHandler(clientContextForHost("127.0.0.1", certs->ca.caFile()));
    }
    void TearDown() override {
        configIgnoreCertificateError.setValue(false);
        ConnectorTest::TearDown();
    }

    static test::TestServerOptions tls(const test::CertificateFiles& files) {
        test::TestServerOptions options;
        options.certFile = files.certFile;
        options.keyFile = files.keyFile;
        return options;
    }
    std::unique_ptr<ServerConnection> secureRecord(const TestServer& server) {
        return std::make_unique<ServerConnection>("127.0.0.1", true, server.port(), "", certs->ca.caFile());
    }

    static Certificates* certs;
};
SecureConnectorTest::Certificates* SecureConnectorTest::certs = nullptr;

TEST_F(SecureConnectorTest, VerifiedCertificateConnects) {
    TestServer server(tls(certs->good));
    auto record = secureRecord(server);
    auto ws = connectControlWebSocket(record.get(), "abc");
    ASSERT_TRUE(ws);
    ASSERT_TRUE(server.acceptControl());
    ASSERT_EQ(server.tickets().size(), 1u);
    EXPECT_EQ(server.tickets()[0].uri, "https://127.0.0.1/ws/desktop/native-ctrl/abc");
    EXPECT_TRUE(server.tickets()[0].cookieOk) << "the secure cookie name is SID";
    EXPECT_TRUE(server.handshakes().at(0).ticketOk);
    EXPECT_FALSE(record->context().isNull());
}

TEST_F(SecureConnectorTest, SelfSignedCertificateIsRefusedUnlessAccepted) {
    {
        TestServer server(tls(certs->selfSigned));
        auto record = secureRecord(server);
        test::CapturingLogger log("debug");
        EXPECT_FALSE(connectControlWebSocket(record.get(), "abc"));
        EXPECT_TRUE(log.contains("Refused the server certificate of 127.0.0.1")) << log.text();
        EXPECT_TRUE(server.tickets().empty()) << "nothing crossed the refused connection";
    }
    {
        acceptCertificateForHost("127.0.0.1", certs->selfSignedAccepted.sha256);
        TestServer server(tls(certs->selfSignedAccepted));
        auto record = secureRecord(server);
        EXPECT_TRUE(connectControlWebSocket(record.get(), "abc"));
    }
    {
        configIgnoreCertificateError.setValue(true);
        TestServer server(tls(certs->selfSignedIgnored));
        auto record = secureRecord(server);
        EXPECT_TRUE(connectControlWebSocket(record.get(), "abc"));
    }
}

TEST_F(SecureConnectorTest, PlainRecordNeverTalksTlsAndSecureNeverPlain) {
    // The scheme is the record's: a plain record to a TLS server fails, and
    // so does a secure one to a plain server; nothing is downgraded.
    TestServer secureServer(tls(certs->good));
    ServerConnection plainRecord("127.0.0.1", false, secureServer.port());
    EXPECT_FALSE(connectControlWebSocket(&plainRecord, "abc"));
    TestServer plainServer;
    auto record = secureRecord(plainServer);
    EXPECT_FALSE(connectControlWebSocket(record.get(), "abc"));
    EXPECT_TRUE(plainServer.tickets().empty());
}

}  // namespace
}  // namespace orv
