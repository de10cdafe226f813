#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineCertificateError>
#include <QWindow>
#include <memory>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/StartupOptions.h"
#include "client/frontend/ConnectSession.h"
#include "client/web/ClientWebPage.h"
#include "client/web/ClientWebView.h"
#include "client/web/LoggableUrl.h"
#include "client/web/PageScriptText.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvCertificateHandlers.h"
#include "support/BrowserTestSupport.h"
#include "support/BrowserTestWindow.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestPageServer.h"

namespace {

using orv::test::BrowserTestWindow;
using orv::test::PageResponse;
using orv::test::TestPageServer;
using orv::test::waitGui;

PageResponse page(const std::string& text) {
    PageResponse r;
    r.body = "<!DOCTYPE html><html><body>" + text + "</body></html>";
    return r;
}

QUrl urlOf(const TestPageServer& server, const std::string& path) {
    return QUrl(QString::fromStdString(server.url(path)));
}

// Serves the same few pages on every path a test uses.
void servePages(TestPageServer& server) {
    for (const char* path : {"/", "/next", "/frame", "/x", "/ad", "/portal.pl", "/p2"}) server.route(path, page(path));
}

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetServerInformation();
        orv::httpsSession = true;
        orv::sessionPort = 0;
        BrowserTestWindow::installPageWindowFactory();
        window = std::make_unique<BrowserTestWindow>(1);
        window->setGeometry(40, 40, 800, 600);
        window->show();
        ASSERT_TRUE(waitGui([this] { return window->windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        orv::test::cancelModalAnswers();
        for (auto& opened : BrowserTestWindow::pageWindows())
            if (opened) opened->close();
        BrowserTestWindow::pageWindows().clear();
        window.reset();
        orv::test::spinGui(50);
        resetServerInformation();
    }

    ClientWebView* view() { return window->view(); }

    void setServer(const TestPageServer& server) {
        QString error;
        ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));
    }

    // Starts a navigation of the main frame or of a new iframe, and waits
    // until the page has decided about it.
    void navigate(const QString& url, bool mainFrame) {
        const std::string decided = "WebPage_1: User navigated to " + loggableUrl(QUrl(url));
        const int before = log.count(decided);
        const QString literal = scriptStringLiteral(url);
        orv::test::runScript(view()->page(),
                             mainFrame ? "location.href = " + literal + "; true;"
                                       : "var f = document.createElement('iframe'); f.src = " + literal +
                                             "; document.body.appendChild(f); true;");
        ASSERT_TRUE(waitGui([&] { return log.count(decided) > before; })) << decided;
    }

    orv::test::CapturingLogger log{"trace"};
    std::unique_ptr<BrowserTestWindow> window;
};

struct NavigationRow {
    const char* what;
    QString url;
    bool mainFrame;
    TestPageServer* target;  // the server that must (or must not) see the request
    std::string path;
    bool loads;
};

// Runs one row from the server's start page: the request reaches the target
// only when the navigation was accepted; a refused one hides the window.
void checkRows(WebPageTest* test, ClientWebView* view, BrowserTestWindow* window, const QUrl& start,
               const std::vector<NavigationRow>& rows, const std::function<void(const NavigationRow&)>& extra,
               const std::function<void(const QString&, bool)>& navigate) {
    (void)test;
    for (const NavigationRow& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(orv::test::loadAndWait(view, start));
        ASSERT_TRUE(waitGui([window] { return window->isVisible(); }));
        row.target->clearRequests();
        view->page()->setBackgroundColor(Qt::transparent);
        navigate(row.url, row.mainFrame);
        if (row.loads) {
            EXPECT_TRUE(waitGui([&] { return row.target->count(row.path) > 0; }));
            if (row.mainFrame) {
                EXPECT_TRUE(orv::test::waitForPageUrl(view, row.url));
            }
            EXPECT_TRUE(window->isVisible());
        } else {
            orv::test::spinGui(300);
            EXPECT_EQ(row.target->count(row.path), 0);
            EXPECT_FALSE(window->isVisible());
        }
        // Only an accepted main-frame page turns the background white; a
        // frame must not cover the video.
        EXPECT_EQ(view->page()->backgroundColor(), row.loads && row.mainFrame ? QColor(Qt::white) : QColor(Qt::transparent));
        extra(row);
    }
}

TEST_F(WebPageTest, PlainServerKeepsTheWindowOnItsOwnOrigin) {
    TestPageServer server("127.0.0.1");
    TestPageServer otherPort("127.0.0.1");
    TestPageServer foreign("127.0.0.2");
    for (TestPageServer* s : {&server, &otherPort, &foreign}) servePages(*s);
    setServer(server);
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    EXPECT_FALSE(orv::httpsSession.load());
    EXPECT_EQ(orv::sessionPort.load(), server.port());
    EXPECT_TRUE(log.contains("WebPage_1: Changed to http session"));

    const std::vector<NavigationRow> rows = {
        {"server page", urlOf(server, "/next").toString(), true, &server, "/next", true},
        {"same-host iframe", urlOf(server, "/frame").toString(), false, &server, "/frame", true},
        {"same host, another port", urlOf(otherPort, "/x").toString(), true, &otherPort, "/x", false},
        {"same host, another port in an iframe", urlOf(otherPort, "/frame").toString(), false, &otherPort, "/frame",
         false},
        {"foreign host", urlOf(foreign, "/x").toString(), true, &foreign, "/x", false},
        {"foreign iframe", urlOf(foreign, "/frame").toString(), false, &foreign, "/frame", false},
    };
    checkRows(this, view(), window.get(), urlOf(server, "/"), rows,
              [&](const NavigationRow&) {
                  EXPECT_FALSE(orv::httpsSession.load());
                  EXPECT_EQ(orv::sessionPort.load(), server.port());
              },
              [this](const QString& url, bool main) { navigate(url, main); });
    EXPECT_FALSE(log.contains("Port changed"));
}

TEST_F(WebPageTest, HttpsServerIsNeverSwitchedToPlainHttp) {
    orv::test::TempDir dir;
    orv::test::TestCertificateAuthority ca(dir.path());
    orv::test::CertificateSpec spec;
    spec.signedByCa = false;
    const orv::test::CertificateFiles cert = ca.make("server", spec);
    TestPageServer server("127.0.0.1", cert.certFile, cert.keyFile);
    TestPageServer plain("127.0.0.1");
    servePages(server);
    servePages(plain);
    setIgnoreSslError(true);  // as the command line's switch does
    setServer(server);
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    EXPECT_TRUE(log.contains("WebPage_1: Running in https session"));
    EXPECT_TRUE(orv::httpsSession.load());
    EXPECT_EQ(orv::sessionPort.load(), server.port());

    const QString httpOnServerPort = QString("http://127.0.0.1:%1/x").arg(server.port());
    const std::vector<NavigationRow> rows = {
        {"same-origin iframe", urlOf(server, "/frame").toString(), false, &server, "/frame", true},
        {"same host over http", httpOnServerPort, true, &server, "/x", false},
        {"same host over http in an iframe", urlOf(plain, "/frame").toString(), false, &plain, "/frame", false},
        {"same host over http, another port", urlOf(plain, "/x").toString(), true, &plain, "/x", false},
    };
    checkRows(this, view(), window.get(), urlOf(server, "/"), rows,
              [&](const NavigationRow&) {
                  EXPECT_TRUE(orv::httpsSession.load());
                  EXPECT_EQ(orv::sessionPort.load(), server.port());
              },
              [this](const QString& url, bool main) { navigate(url, main); });
    EXPECT_FALSE(log.contains("Changed to http session"));
}

TEST_F(WebPageTest, BrokerHandsOverOnlyFromItsMainFrame) {
    TestPageServer broker("127.0.0.2");
    TestPageServer server("127.0.0.1");
    servePages(broker);
    servePages(server);
    setSessionBrokerUrl(urlOf(broker, "/"));
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(broker, "/portal.pl")));
    EXPECT_TRUE(isConnectedToBroker());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(getServerUrl().isEmpty());

    // A frame inside the broker's page is not the broker sending the session on.
    navigate(urlOf(server, "/ad").toString(), false);
    orv::test::spinGui(300);
    EXPECT_EQ(server.count("/ad"), 0);
    EXPECT_TRUE(getServerUrl().isEmpty());
    EXPECT_TRUE(isConnectedToBroker());
    EXPECT_TRUE(window->isVisible());

    // A page of another scheme fails the hand-over and leaves the window as it is.
    navigate("data:text/html,<p>x</p>", true);
    EXPECT_TRUE(getServerUrl().isEmpty());
    EXPECT_TRUE(window->isVisible());

    // The broker's own page sends the browser to the server: the session goes over.
    navigate(urlOf(server, "/").toString(), true);
    ASSERT_TRUE(orv::test::waitForPageUrl(view(), urlOf(server, "/").toString()));
    const QString handedOver = QString("http://127.0.0.1:%1/").arg(server.port());
    EXPECT_EQ(getServerUrlString(), handedOver);
    EXPECT_EQ(orv::NativeClient::instance()->getServerUrl(), handedOver.toStdString());
    EXPECT_FALSE(isConnectedToBroker());
    EXPECT_FALSE(orv::httpsSession.load());
    EXPECT_EQ(orv::sessionPort.load(), server.port());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WebPageTest, VslLinksCarryCredentialsButNeverSwitchOffCertificateChecks) {
    orv::test::TempDir dir;
    orv::test::TestCertificateAuthority ca(dir.path());
    orv::test::CertificateSpec spec;
    spec.signedByCa = false;
    const orv::test::CertificateFiles cert = ca.make("server", spec);
    TestPageServer server("127.0.0.1", cert.certFile, cert.keyFile);
    TestPageServer foreign("127.0.0.2");
    servePages(server);
    servePages(foreign);
    setServer(server);
    auto proceed = [] {
        return orv::test::answerModal("certificateWarningBox", [](QWidget* box) {
            auto* message = static_cast<QMessageBox*>(box);
            for (QAbstractButton* button : message->buttons())
                if (button->text() == "Proceed Anyway") button->click();
        });
    };
    auto answered = proceed();
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    EXPECT_TRUE(answered());

    const QString port = QString::number(server.port());
    proceed();  // in case the engine asks again for the redirect
    navigate("vsl://127.0.0.1:" + port + "/next?user=alice&ignoreSSLError&password=topsecret", true);
    ASSERT_TRUE(orv::test::waitForPageUrl(view(), urlOf(server, "/next").toString()));
    // No query reaches the server (the engine may also ask for the icon meanwhile).
    std::string lastPage;
    for (const auto& request : server.requests())
        if (request.target != "/favicon.ico") lastPage = request.target;
    EXPECT_EQ(lastPage, "/next");
    EXPECT_EQ(getUserName(), "alice");
    EXPECT_EQ(getPassword(), "");          // not an https broker connection
    EXPECT_FALSE(getIgnoreSslError());     // a link never switches certificate checks off
    EXPECT_FALSE(log.contains("topsecret"));
    EXPECT_TRUE(orv::httpsSession.load());
    EXPECT_EQ(orv::sessionPort.load(), server.port());

    // A link to another host is refused like the host itself.
    navigate(QString("vsl://127.0.0.2:%1/x?secure").arg(foreign.port()), true);
    orv::test::spinGui(300);
    EXPECT_EQ(foreign.count("/x"), 0);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WebPageTest, CertificateQuestionNamesTheFailingHostAndRecordsTheAnswer) {
    orv::test::TempDir dir;
    orv::test::TestCertificateAuthority ca(dir.path());
    orv::test::CertificateSpec spec;
    spec.signedByCa = false;
    spec.altNames = {"IP:127.0.0.2"};
    const orv::test::CertificateFiles accepted = ca.make("accepted", spec);
    const orv::test::CertificateFiles refused = ca.make("refused", spec);
    TestPageServer broker("127.0.0.2", accepted.certFile, accepted.keyFile);
    TestPageServer otherBroker("127.0.0.2", refused.certFile, refused.keyFile);
    servePages(broker);
    servePages(otherBroker);
    QString error;
    ASSERT_TRUE(setCurrentServerUrl("https://127.0.0.1:9/", error));  // the session's server: not the failing host
    setSessionBrokerUrl(urlOf(broker, "/"));

    QString text;
    auto proceeded = orv::test::answerModal("certificateWarningBox", [&text](QWidget* box) {
        auto* message = static_cast<QMessageBox*>(box);
        text = message->text();
        EXPECT_EQ(message->defaultButton()->text(), "Abort (Recommended)");
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        for (QAbstractButton* button : message->buttons())
            if (button->text() == "Proceed Anyway") button->click();
    });
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(broker, "/portal.pl")));
    ASSERT_TRUE(proceeded());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(text.startsWith("Attackers may be stealing your information (such as passwords, video, and keyboard "
                                "presses) from 127.0.0.2.\n\nUnsecure certificate: "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\nContact the system admins of 127.0.0.2 for more assistance.")) << text.toStdString();
    // The native connections accept exactly that certificate for that host.
    EXPECT_TRUE(orv::isCertificateAcceptedForHost("127.0.0.2", accepted.sha256));
    EXPECT_FALSE(orv::isCertificateAcceptedForHost("127.0.0.1", accepted.sha256));
    EXPECT_FALSE(orv::isCertificateAcceptedForHost("127.0.0.2", refused.sha256));

    // Abort: the page does not load and nothing is recorded.
    auto aborted = orv::test::answerModal("certificateWarningBox", [](QWidget* box) {
        static_cast<QMessageBox*>(box)->reject();  // Escape and closing the box answer the same
    });
    EXPECT_FALSE(orv::test::loadAndWait(view(), urlOf(otherBroker, "/portal.pl"), 10000));
    EXPECT_TRUE(aborted());
    EXPECT_EQ(otherBroker.count("/portal.pl"), 0);
    EXPECT_FALSE(orv::isCertificateAcceptedForHost("127.0.0.2", refused.sha256));

    // An error that cannot be overridden is reported and refused.
    auto* current = static_cast<ClientWebPage*>(view()->page());
    QString critical;
    auto reported = orv::test::answerModal("certificateErrorBox", [&critical](QWidget* box) {
        critical = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    EXPECT_FALSE(current->certificateError(
        QWebEngineCertificateError(-200, QUrl("https://127.0.0.2/"), false, "The certificate is revoked")));
    EXPECT_TRUE(reported());
    EXPECT_EQ(critical, "Can't load page.  Certificate Error: The certificate is revoked");

    // The session's switch (command line or settings) passes every error without a question.
    setIgnoreSslError(true);
    EXPECT_TRUE(current->certificateError(QWebEngineCertificateError(-202, QUrl("https://127.0.0.2/"), true, "x")));
    EXPECT_TRUE(current->certificateError(QWebEngineCertificateError(-200, QUrl("https://127.0.0.2/"), false, "x")));
    EXPECT_EQ(log.count("Ignoring SSL certificateError"), 2);
}

TEST_F(WebPageTest, PageOpenedWindowGetsARenderWindowAndItsScreen) {
    TestPageServer server("127.0.0.1");
    servePages(server);
    server.route("/screen", page("second screen"));
    setServer(server);
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    orv::test::runScript(view()->page(),
                         "window.open(" + scriptStringLiteral(urlOf(server, "/screen?w=1920&screen=2").toString()) +
                             ", '_blank'); true;");
    auto& opened = BrowserTestWindow::pageWindows();
    ASSERT_TRUE(waitGui([&] { return opened.size() == 1 && opened[0] && opened[0]->screenKnown; }))
        << opened.size();
    BrowserTestWindow* second = opened[0].data();
    EXPECT_EQ(second->screenNumber, 2);
    EXPECT_TRUE(waitGui([second] { return second->isVisible(); }));
    EXPECT_TRUE(second->view()->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(second->view()->page()->url(), urlOf(server, "/screen?w=1920&screen=2"));

    // Closing it takes its view along; the opener goes on.
    second->close();
    ASSERT_TRUE(waitGui([&] { return opened[0].isNull(); }));
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/next")));
}

TEST_F(WebPageTest, ConsoleMessagesBecomeLogLines) {
    TestPageServer server("127.0.0.1");
    servePages(server);
    setServer(server);
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    orv::test::runScript(view()->page(), "console.log('plain'); console.warn('plain'); console.error('plain'); true;");
    ASSERT_TRUE(waitGui([this] { return log.count("WebPage_1:JS:plain") == 3; }));
    EXPECT_TRUE(log.has("DD", "WebPage_1:JS:plain"));

    orv::startupOptions.jsConsole = true;
    orv::test::runScript(view()->page(), "console.log('option'); true;");
    orv::startupOptions.jsConsole = false;
    EXPECT_TRUE(waitGui([this] { return log.has("II", "WebPage_1:JS:option"); }));

    orv::debugComponentMask |= orv::LOG_JS;
    orv::test::runScript(view()->page(), "console.log('component'); true;");
    orv::debugComponentMask &= ~orv::LOG_JS;
    EXPECT_TRUE(waitGui([this] { return log.has("II", "JS:WebPage_1:JS:component"); }));
}

TEST_F(WebPageTest, CtrlF11TogglesFullScreenOnlyForTheFocusedView) {
    TestPageServer server("127.0.0.1");
    servePages(server);
    setServer(server);
    ASSERT_TRUE(orv::test::loadAndWait(view(), urlOf(server, "/")));
    // Other test programs share the X server and may take the focus meanwhile:
    // ask again until this window has it.
    ASSERT_TRUE(waitGui([this] {
        window->activateWindow();
        view()->setFocus();
        return view()->hasFocus();
    }));
    QKeyEvent plainF11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &plainF11);
    EXPECT_FALSE(view()->isFullScreen());
    QKeyEvent ctrlF11(QEvent::KeyPress, Qt::Key_F11, Qt::ControlModifier);
    QApplication::sendEvent(window->windowHandle(), &ctrlF11);
    EXPECT_TRUE(view()->isFullScreen());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F11, Qt::ControlModifier);
    QApplication::sendEvent(window->windowHandle(), &again);
    EXPECT_FALSE(view()->isFullScreen());
    EXPECT_EQ(log.count("Enable FullScreen Requested"), 1);
    EXPECT_EQ(log.count("Disable FullScreen Requested"), 1);
}

}  // namespace
