// The connect view in a real render window: which pages receive the
// js-bridge nonce and give their CSRF token, and which never do.
#include <string>

#include <gtest/gtest.h>

#include <QWebEnginePage>

#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/frontend/ClientWebViewConnect.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLWidget.h"
#include "support/BrowserTestSupport.h"
#include "support/TestPageServer.h"

using orv::test::PageResponse;
using orv::test::TestPageServer;

namespace {

PageResponse html(const std::string& body) {
    PageResponse r;
    r.body = body;
    return r;
}

std::string serverPage(const std::string& csrf) {
    return std::string("<html><head><meta name=\"CSRFToken\" content=\"") + csrf + "\"></head><body>" +
           orv::SERVER_PAGE_MARKER + "<div id=\"canvas\"></div></body></html>";
}

class ConnectViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        installClientViews();
        resetServerInformation();
        window = new ClientGLWidget(true);
        view = dynamic_cast<ClientWebViewConnect*>(window->view());
        ASSERT_NE(view, nullptr);
        QObject::connect(view, &ClientWebViewConnect::nonceHandedOver, [this](QUrl) {
            ++handedOver;
            tokenAtHandOver = orv::NativeClient::instance()->getCsrfToken();
        });
        QObject::connect(view, &ClientWebViewConnect::pageRefused, [this](QUrl) { ++refused; });
        orv::NativeClient::instance()->setCsrfToken("untouched");
    }
    void TearDown() override {
        delete window;
        resetServerInformation();
    }
    QVariant pageNonce() { return orv::test::runScript(view->page(), "typeof window.orvBridgeNonce === 'string' ? window.orvBridgeNonce : null"); }

    ClientGLWidget* window = nullptr;
    ClientWebViewConnect* view = nullptr;
    int handedOver = 0;
    // The page opens the bridge as soon as it has the nonce: the token the
    // ticket request needs must already be there.
    std::string tokenAtHandOver;
    int refused = 0;
};

}  // namespace

TEST_F(ConnectViewTest, ServerPageGetsAFreshNonceOnEveryLoadAndGivesItsToken) {
    TestPageServer server;
    server.route("/", html(serverPage("csrf-123")));
    QString error;
    ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));

    ASSERT_TRUE(orv::test::loadAndWait(view, getServerUrl()));
    ASSERT_TRUE(orv::test::waitGui([&] { return handedOver == 1; }));
    const QString first = pageNonce().toString();
    EXPECT_EQ(first.toStdString(), orv::getJsBridgeNonce());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(tokenAtHandOver, "csrf-123");

    // A reload is a new page: a new nonce, the old one no longer accepted.
    view->page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(orv::test::waitGui([&] { return handedOver == 2; }));
    const QString second = pageNonce().toString();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.toStdString(), orv::getJsBridgeNonce());
    EXPECT_FALSE(orv::consumeJsBridgeNonce(first.toStdString()));
}

TEST_F(ConnectViewTest, PageWithoutTheMarkerGetsNoNonce) {
    TestPageServer server;
    server.route("/", html("<html><head><meta name=\"CSRFToken\" content=\"evil\"></head><body>plain</body></html>"));
    QString error;
    ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));
    ASSERT_TRUE(orv::test::loadAndWait(view, getServerUrl()));
    ASSERT_TRUE(orv::test::waitGui([&] { return refused == 1; }));
    orv::test::spinGui(200);
    EXPECT_EQ(handedOver, 0);
    EXPECT_TRUE(pageNonce().isNull());
    EXPECT_EQ(orv::NativeClient::instance()->getCsrfToken(), "untouched");
}

TEST_F(ConnectViewTest, MarkedPageOfAnotherOriginGetsNoNonce) {
    TestPageServer server;
    TestPageServer foreign("127.0.0.2");
    server.route("/", html(serverPage("csrf-server")));
    foreign.route("/", html(serverPage("csrf-foreign")));
    QString error;
    ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));

    // Loaded straight into the view, past the navigation rules' own refusal.
    view->loadUrl(QUrl(QString::fromStdString(foreign.url("/"))));
    orv::test::spinGui(1500);
    EXPECT_EQ(handedOver, 0);
    EXPECT_EQ(orv::NativeClient::instance()->getCsrfToken(), "untouched");
}

TEST(ConnectViewOrigin, IsTheServerSchemeHostAndPort) {
    resetServerInformation();
    QString error;
    ASSERT_TRUE(setCurrentServerUrl("https://server.example/app", error));
    struct Case {
        const char* url;
        bool same;
    };
    const Case cases[] = {
        {"https://server.example/other?x=1", true},
        {"https://SERVER.example:443/", true},
        {"http://server.example/", false},
        {"https://server.example:8443/", false},
        {"https://evil.example/", false},
        {"https://server.example.evil.example/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientWebViewConnect::isServerOrigin(QUrl(c.url)), c.same) << c.url;
    resetServerInformation();
    EXPECT_FALSE(ClientWebViewConnect::isServerOrigin(QUrl("https://server.example/")));
}

TEST(ConnectViewNonce, GoesIntoThePageAsAJsonString) {
    const QString script = ClientWebViewConnect::nonceScript("a\"b</script>\\c\n");
    EXPECT_TRUE(script.contains("window.orvBridgeNonce = \"a\\\"b</script>\\\\c\\n\";")) << script.toStdString();
}
