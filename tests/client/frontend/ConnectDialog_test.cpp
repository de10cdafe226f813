// The connect dialog over a real connect view: an entered address connects
// and joins the history, failures are shown and lose nothing, and the broker
// path signs in through a fake broker and hands over to the server.
#include <string>

#include <gtest/gtest.h>

#include <QWebEnginePage>

#include "client/NativeClient/core/JsBridge.h"
#include "client/frontend/ClientWebViewConnect.h"
#include "client/frontend/ConnectDialog.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLWidget.h"
#include "support/BrowserTestSupport.h"
#include "support/CapturingLogger.h"
#include "support/FakeBroker.h"
#include "support/TempDir.h"
#include "support/TestPageServer.h"

using orv::test::PageRequest;
using orv::test::PageResponse;
using orv::test::TestPageServer;

namespace {

PageResponse html(const std::string& body) {
    PageResponse r;
    r.body = body;
    return r;
}

const std::string kServerPage = std::string("<html><body>") + orv::SERVER_PAGE_MARKER + "server</body></html>";

class ConnectDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        installClientViews();
        resetServerInformation();
        window = new ClientGLWidget(true);
        view = dynamic_cast<ClientWebViewConnect*>(window->view());
        ASSERT_NE(view, nullptr);
        QObject::connect(view, &ClientWebViewConnect::nonceHandedOver, [this](QUrl url) {
            ++handedOver;
            lastHandedOver = url;
        });
        dialog = new ConnectDialog(view, dir.file("history"));
    }
    void TearDown() override {
        delete dialog;
        delete window;
        resetServerInformation();
    }

    orv::test::TempDir dir;
    ClientGLWidget* window = nullptr;
    ClientWebViewConnect* view = nullptr;
    ConnectDialog* dialog = nullptr;
    int handedOver = 0;
    QUrl lastHandedOver;
};

}  // namespace

TEST_F(ConnectDialogTest, EnteredServerAddressConnectsAndJoinsTheHistory) {
    TestPageServer server;
    server.route("/", html(kServerPage));
    connectAttempt(dialog, QUrl());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->address().isEmpty());

    dialog->setAddress(QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port())));
    ASSERT_TRUE(dialog->attemptConnect());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(getServerUrlString().toStdString(), server.url("/"));
    ASSERT_TRUE(orv::test::waitGui([&] { return handedOver == 1; }));

    orv::ConnectHistory history(dir.file("history"));
    ASSERT_TRUE(history.load());
    EXPECT_EQ(history.entries(), std::vector<std::string>{server.url("/")});
    ConnectDialog next(view, dir.file("history"));
    EXPECT_EQ(next.history().entries(), history.entries());
}

TEST_F(ConnectDialogTest, FailuresAreShownAndLoseNothing) {
    TestPageServer server;
    server.route("/plain", html("<html>no marker, no form</html>"));
    orv::ConnectHistory history(dir.file("history"));
    ASSERT_TRUE(history.add("https://earlier.example/"));
    delete dialog;
    dialog = new ConnectDialog(view, dir.file("history"));

    struct Case {
        std::string address;
        std::string error;
    };
    const Case cases[] = {
        {"", "Enter the address of a server or a connection broker."},
        {"ftp://127.0.0.1/", "Only https and http URLs are supported."},
        {"http://alice:s3cret@127.0.0.1:1/", "Can't access server, URL 'http://127.0.0.1:1/'"},
        {server.url("/plain"), "URL '" + server.url("/plain") + "' can't be reached."},
    };
    connectAttempt(dialog, QUrl());
    for (const Case& c : cases) {
        dialog->setAddress(QString::fromStdString(c.address));
        EXPECT_FALSE(dialog->attemptConnect()) << c.address;
        EXPECT_EQ(dialog->errorText().toStdString(), c.error) << c.address;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->address().toStdString(), c.address) << "the typed address stays";
    }
    EXPECT_TRUE(getServerUrl().isEmpty());
    ASSERT_TRUE(history.load());
    EXPECT_EQ(history.entries(), std::vector<std::string>{"https://earlier.example:443/"});
}

TEST_F(ConnectDialogTest, StartupErrorIsShownOnce) {
    orv::setConnectDialogError("Can't access server, URL 'https://down.example:443/'");
    connectAttempt(dialog, QUrl("https://down.example/"));
    EXPECT_EQ(dialog->errorText().toStdString(), "Can't access server, URL 'https://down.example:443/'");
    EXPECT_EQ(dialog->address().toStdString(), "https://down.example/");
    dialog->hide();
    ConnectDialog second(view, dir.file("history"));
    connectAttempt(&second, QUrl());
    EXPECT_TRUE(second.errorText().isEmpty());
}

TEST_F(ConnectDialogTest, BrokerSignInHandsOverToTheServer) {
    orv::test::CapturingLogger log;
    // The server lives on another host than the broker: the broker's pages are
    // told apart by their host.
    TestPageServer server("127.0.0.2");
    TestPageServer broker;
    server.route("/", html(kServerPage));
    orv::test::serveFakeBroker(broker, server.url("/"));
    setBrokerUserName("broker-user");
    setBrokerPassword("pw-s3cret");

    dialog->setAddress(QString::fromStdString(broker.url("/")));
    ASSERT_TRUE(dialog->attemptConnect());
    EXPECT_TRUE(isBrokerMode());
    ASSERT_TRUE(orv::test::waitGui([&] { return handedOver == 1; }, 30000));
    EXPECT_EQ(lastHandedOver.host().toStdString(), "127.0.0.2");
    EXPECT_EQ(getServerUrl().host().toStdString(), "127.0.0.2");

    bool signedIn = false;
    for (const PageRequest& request : broker.requests()) {
        if (request.path == "/index.pl" && request.target.find("user=broker-user") != std::string::npos &&
            request.target.find("password=pw-s3cret") != std::string::npos)
            signedIn = true;
    }
    EXPECT_TRUE(signedIn) << "the sign-in form was filled and submitted";
    EXPECT_EQ(log.text().find("pw-s3cret"), std::string::npos) << "the password is never logged";
    orv::ConnectHistory history(dir.file("history"));
    ASSERT_TRUE(history.load());
    EXPECT_EQ(history.entries(), std::vector<std::string>{broker.url("/")});
}
