// The start-up half of the front end: the page fetcher against local HTTP and
// HTTPS servers, the address rules, and the page tests that decide the
// first page.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/frontend/ConnectFrontEnd.h"
#include "common/config/ClientSettings.h"
#include "common/net/OrvCertificateHandlers.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestPageServer.h"

using namespace orv;
using orv::test::PageResponse;
using orv::test::TestPageServer;

namespace {

PageResponse redirectTo(const std::string& location) {
    PageResponse r;
    r.status = 302;
    r.body = "moved";
    r.headers = {{"Location", location}};
    return r;
}

PageResponse page(const std::string& body, int status = 200) {
    PageResponse r;
    r.status = status;
    r.body = body;
    return r;
}

}  // namespace

TEST(PageFetcher, FetchesBodiesFollowsRedirectsAndRefusesFailures) {
    TestPageServer server;
    server.route("/", page("<html>root</html>"));
    server.route("/moved", redirectTo("/target?x=1"));
    server.route("/target", page("target page"));
    server.route("/loop", redirectTo("/loop"));
    server.route("/elsewhere", redirectTo("ftp://127.0.0.1/file"));
    server.route("/missing", page("gone", 404));
    server.route("/error", page("broken", 500));

    std::string body;
    EXPECT_TRUE(fetchPage(server.url("/"), body));
    EXPECT_EQ(body, "<html>root</html>");
    EXPECT_TRUE(fetchPage(server.url("/moved"), body));
    EXPECT_EQ(body, "target page");

    struct Case {
        const char* path;
        const char* why;
    };
    for (const Case& c : {Case{"/loop", "endless redirects"}, Case{"/elsewhere", "redirect to another scheme"},
                          Case{"/missing", "404"}, Case{"/error", "500"}}) {
        body = "stale";
        EXPECT_FALSE(fetchPage(server.url(c.path), body)) << c.why;
        EXPECT_TRUE(body.empty()) << c.why;
    }
    EXPECT_FALSE(fetchPage("ftp://127.0.0.1/", body));
    EXPECT_FALSE(fetchPage("http://", body));
}

TEST(PageFetcher, CapsThePageSize) {
    TestPageServer server;
    server.route("/big", page(std::string(5000, 'a')));
    server.route("/small", page(std::string(1000, 'a')));
    PageFetchLimits limits;
    limits.maxBytes = 4096;
    std::string body;
    EXPECT_FALSE(fetchPage(server.url("/big"), body, limits));
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(fetchPage(server.url("/small"), body, limits));
    EXPECT_EQ(body.size(), 1000u);
}

TEST(PageFetcher, GivesUpOnAServerThatTricklesItsPage) {
    TestPageServer server;
    server.route("/slow", [](const orv::test::PageRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return page("late");
    });
    PageFetchLimits limits;
    limits.totalTimeoutMs = 200;
    std::string body;
    EXPECT_FALSE(fetchPage(server.url("/slow"), body, limits));
}

TEST(PageFetcher, GivesUpOnAServerThatNeverAnswers) {
    // A listening socket that accepts (the kernel does) but never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    PageFetchLimits limits;
    limits.connectTimeoutMs = 300;
    limits.receiveTimeoutMs = 300;
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetchPage(url, body, limits));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::close(listener);
}

class PageFetcherTls : public ::testing::Test {
protected:
    void SetUp() override {
        configIgnoreCertificateError.setValue(false);
        installClientCertificateHandler(clientContextForHost("localhost"));
    }
    void TearDown() override { configIgnoreCertificateError.setValue(false); }
    orv::test::TempDir dir;
};

TEST_F(PageFetcherTls, VerifiesTheServerCertificate) {
    orv::test::TestCertificateAuthority ca(dir.path());
    orv::test::CertificateSpec spec;
    spec.signedByCa = false;  // a CA the system does not know
    const orv::test::CertificateFiles cert = ca.make("server", spec);
    TestPageServer server("127.0.0.1", cert.certFile, cert.keyFile);
    server.route("/", page("secure page"));

    std::string body;
    EXPECT_FALSE(fetchPage(server.url("/"), body)) << "an unknown certificate must be refused";
    EXPECT_TRUE(body.empty());

    // Accepted by the user for this host: the fetch goes through.
    acceptCertificateForHost("127.0.0.1", cert.sha256);
    EXPECT_TRUE(fetchPage(server.url("/"), body));
    EXPECT_EQ(body, "secure page");

    // A verified page may not send the fetch on in the clear.
    TestPageServer plain;
    plain.route("/", page("plain page"));
    server.route("/down", redirectTo(plain.url("/")));
    EXPECT_FALSE(fetchPage(server.url("/down"), body));
    EXPECT_EQ(plain.count("/"), 0);
}

TEST(PageFetcher, LogLinesShowNoUserInformationOrQuery) {
    orv::test::CapturingLogger log;
    TestPageServer server;
    server.route("/missing", page("gone", 404));
    std::string body;
    const std::string url = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) +
                            "/missing?token=t0ken";
    EXPECT_FALSE(fetchPage(url, body));
    const std::string text = log.text();
    EXPECT_NE(text.find("/missing"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("t0ken"), std::string::npos);
}

TEST(ServerAddress, IsNormalisedOrRefusedWithItsReason) {
    struct Case {
        const char* in;
        const char* out;    // empty: refused
        const char* error;  // expected error when refused
    };
    const Case cases[] = {
        {"example.com", "https://example.com:443/", ""},
        {"example.com:8443/app", "https://example.com:8443/app", ""},
        {"http://example.com", "http://example.com:80/", ""},
        {"HTTPS://Example.com/x?y=1", "https://example.com:443/x?y=1", ""},
        {"  https://127.0.0.1:9000/  ", "https://127.0.0.1:9000/", ""},
        {"ftp://example.com/", "", "Only https and http URLs are supported."},
        {"vsl://example.com/", "", "Only https and http URLs are supported."},
        {"about:blank", "", "Only https and http URLs are supported."},
        {"https://", "", "Verify the address is a valid URL."},
        {"", "", "Verify the address is a valid URL."},
    };
    for (const Case& c : cases) {
        std::string normalized;
        std::string error;
        const bool ok = normalizeServerAddress(c.in, normalized, error);
        if (*c.out != '\0') {
            EXPECT_TRUE(ok) << c.in << ": " << error;
            EXPECT_EQ(normalized, c.out) << c.in;
        } else {
            EXPECT_FALSE(ok) << c.in << " -> " << normalized;
            EXPECT_EQ(error, c.error) << c.in;
        }
    }
}

TEST(StartupAddresses, AreStoredOnlyWhenValid) {
    std::string error;
    EXPECT_TRUE(setConnectUrl("127.0.0.1:8443", error));
    EXPECT_EQ(startupConnectUrl(), "https://127.0.0.1:8443/");
    EXPECT_FALSE(setConnectUrl("ftp://127.0.0.1/", error));
    EXPECT_EQ(error, "Only https and http URLs are supported.");
    EXPECT_EQ(startupConnectUrl(), "https://127.0.0.1:8443/") << "a refused address keeps the old one";

    EXPECT_TRUE(initBrokerUrl("http://broker.example"));
    EXPECT_EQ(startupBrokerUrl(), "http://broker.example:80/");
    EXPECT_FALSE(initBrokerUrl("gopher://broker.example"));
    EXPECT_EQ(startupBrokerUrl(), "http://broker.example:80/");

    setConnectDialogError("Can't access server");
    EXPECT_EQ(takeConnectDialogError(), "Can't access server");
    EXPECT_EQ(takeConnectDialogError(), "") << "shown once";
}

TEST(PageTests, TellServerPagesAndBrokerPagesApart) {
    const std::string marker = SERVER_PAGE_MARKER;
    const std::string signIn =
        "<form method='post' action='/index.pl?r=1'><input type=\"text\" name=\"user\">"
        "<INPUT type='password' NAME = 'password'><input type=submit name='login'></form>";
    struct Case {
        std::string page;
        bool server;
        bool broker;
    };
    const Case cases[] = {
        {"<html>" + marker + "<body></body></html>", true, false},
        {"<html><!-- another comment --></html>", false, false},
        {signIn, false, true},
        {signIn + marker, true, false},  // a server page is never taken for a broker
        {"<input name='user'><p>password</p>", false, false},
        {"<input name='username'><input name='password'>", false, false},
        {"<input data-name='user' id=x><input name=password>", false, false},
        {"<input\nname=user type=text/><input class='a' name=\"password\">", false, true},
        {"<inputs name='user'><input name='password'>", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isServerUrl("https://h/", c.page), c.server) << c.page;
        EXPECT_EQ(probeBrokerUrl("https://h/", c.page), c.broker) << c.page;
    }
}

namespace {
int resets = 0;
void countReset() { ++resets; }
}  // namespace

TEST(StartupAddresses, ResetGoesThroughTheInstalledHandler) {
    resetSession();  // none installed: nothing happens
    setSessionResetHandler(&countReset);
    resetSession();
    EXPECT_EQ(resets, 1);
    setSessionResetHandler(nullptr);
}
