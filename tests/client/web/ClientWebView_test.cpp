#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSysInfo>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWindow>
#include <memory>

#include <Poco/Path.h>

#include "client/NativeClient/core/JsBridge.h"
#include "client/frontend/ConnectSession.h"
#include "client/web/ClientWebPage.h"
#include "client/web/ClientWebView.h"
#include "common/config/ClientSettings.h"
#include "support/BrowserTestSupport.h"
#include "support/BrowserTestWindow.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "support/TestPageServer.h"

namespace {

using orv::test::BrowserTestWindow;
using orv::test::PageRequest;
using orv::test::PageResponse;
using orv::test::TestPageServer;
using orv::test::waitGui;

PageResponse html(const std::string& body, const std::string& style = "") {
    PageResponse r;
    r.body = "<!DOCTYPE html><html><head><style>" + style + "</style></head><body>" + body + "</body></html>";
    return r;
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetServerInformation();
        orv::sessionCookieValue.set("");
        orv::httpsSession = true;
        orv::sessionPort = 0;
        server.route("/", html("server"));
        QString error;
        ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));
    }
    void TearDown() override {
        orv::test::cancelModalAnswers();
        windows.clear();
        orv::test::spinGui(50);
        resetServerInformation();
    }

    BrowserTestWindow* openWindow(int id, const QRect& geometry = QRect(40, 40, 800, 600)) {
        windows.push_back(std::make_unique<BrowserTestWindow>(id));
        BrowserTestWindow* window = windows.back().get();
        window->setGeometry(geometry);
        window->show();
        EXPECT_TRUE(waitGui([window] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        return window;
    }

    QUrl serverUrl(const std::string& path) const { return QUrl(QString::fromStdString(server.url(path))); }

    orv::test::CapturingLogger log{"trace"};
    TestPageServer server{"127.0.0.1"};
    std::vector<std::unique_ptr<BrowserTestWindow>> windows;
};

TEST_F(WebViewTest, UserAgentCarriesProductBridgePortAndUsbState) {
    orv::jsBridgePort = 40123;
    BrowserTestWindow* first = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(first->view(), serverUrl("/")));
    const std::string product = "UboSkylatticeClient/16.0 (Linux " + QSysInfo::productVersion().toStdString() +
                                "; decoder:Native; bridgePort:40123) OrvNet/5.0 ";
    const std::string agent = first->view()->webProfile()->httpUserAgent().toStdString();
    EXPECT_EQ(agent.rfind(product, 0), 0u) << agent;
    EXPECT_EQ(agent.substr(agent.size() - 6), " NoUSB");
    // The server sees exactly this agent.
    const std::vector<PageRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("User-Agent"), agent);

    // The shared default profile: a second view puts the client's pieces in
    // front of the agent the first one set.
    BrowserTestWindow* second = openWindow(2);
    EXPECT_EQ(second->view()->webProfile()->httpUserAgent().toStdString(), product + agent + " NoUSB");

}

TEST_F(WebViewTest, PersistentStorageLivesInTheUsersDataDirectory) {
    BrowserTestWindow* window = openWindow(1);
    const QString dir = QString::fromStdString(Poco::Path::dataHome() + "ubo-skylattice-client");
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(window->view()->webProfile(), QWebEngineProfile::defaultProfile());
    EXPECT_EQ(window->view()->webProfile()->persistentStoragePath(), dir);
    EXPECT_EQ(window->view()->webProfile()->cachePath(), dir);
    EXPECT_EQ(window->view()->webProfile()->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_TRUE(log.contains("WebView_1: Using " + dir.toStdString() + " as client storage"));
}

TEST_F(WebViewTest, WithoutPersistentStorageEachViewHasAProfileOfItsOwn) {
    orv::configPersistentStorage.setFromString("false");
    orv::configNativeDecoding.setFromString("false");
    BrowserTestWindow* first = openWindow(1);
    BrowserTestWindow* second = openWindow(2);
    orv::configPersistentStorage.setFromString("true");
    orv::configNativeDecoding.setFromString("true");
    QWebEngineProfile* profile = first->view()->webProfile();
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_NE(profile, second->view()->webProfile());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    const std::string expected = "UboSkylatticeClient/16.0 (Linux " + QSysInfo::productVersion().toStdString() +
                                 "; decoder:WebGL; ) OrvNet/5.0 " +
                                 QWebEngineProfile::defaultProfile()->httpUserAgent().toStdString() + " NoUSB";
    EXPECT_EQ(profile->httpUserAgent().toStdString(), expected);
    EXPECT_EQ(second->view()->webProfile()->httpUserAgent().toStdString(), expected);
}

TEST_F(WebViewTest, SessionCookieIsTakenOnlyFromTheServersHost) {
    PageResponse withCookie = html("cookie page");
    withCookie.headers = {{"Set-Cookie", "sid=lowercase; Path=/"}, {"Set-Cookie", "SID=from-server; Path=/"}};
    server.route("/login", withCookie);
    BrowserTestWindow* window = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/login")));
    ASSERT_TRUE(waitGui([] { return orv::sessionCookieValue.get() == "from-server"; }));

    // A session cookie of another host never replaces it, whatever its name.
    QWebEngineCookieStore* store = window->view()->webProfile()->cookieStore();
    for (const char* name : {"SID", "httpSID"}) {
        QNetworkCookie foreign(name, "chosen-by-another-site");
        foreign.setDomain("127.0.0.2");
        foreign.setPath("/");
        store->setCookie(foreign, QUrl("http://127.0.0.2/"));
    }
    QNetworkCookie plain("httpSID", "second-from-server");
    plain.setDomain("127.0.0.1");
    plain.setPath("/");
    ASSERT_TRUE(waitGui([this] { return log.count("WebView_1: Ignoring session cookie of domain '127.0.0.2'") == 2; }));
    EXPECT_EQ(orv::sessionCookieValue.get(), "from-server");
    store->setCookie(plain, serverUrl("/"));
    ASSERT_TRUE(waitGui([] { return orv::sessionCookieValue.get() == "second-from-server"; }));
}

TEST_F(WebViewTest, DownloadsAreSavedOnlyWhereTheUserChose) {
    PageResponse file;
    file.contentType = "application/octet-stream";
    file.body = "payload bytes";
    file.headers = {{"Content-Disposition", "attachment; filename=\"report.txt\""}};
    server.route("/report", file);
    BrowserTestWindow* window = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/")));
    orv::test::TempDir dir;

    // Refused: nothing is written.
    auto refused = orv::test::answerModal("downloadSaveDialog", [](QWidget* dialog) {
        static_cast<QFileDialog*>(dialog)->reject();
    });
    orv::test::runScript(window->view()->page(), "location.href = '/report'; true;");
    ASSERT_TRUE(waitGui(refused));
    ASSERT_TRUE(waitGui([this] { return log.contains("Download of 'report.txt' refused"); }));

    // Accepted: the file lands at the chosen path under the chosen name.
    const QString target = QString::fromStdString(dir.file("chosen-name.txt"));
    auto saved = orv::test::answerModal("downloadSaveDialog", [target](QWidget* dialog) {
        auto* fileDialog = static_cast<QFileDialog*>(dialog);
        // Typed by the user: the dialog reads its directory in the background
        // and would put its proposal back over a programmatic selection.
        auto* nameEdit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(nameEdit, nullptr);
        nameEdit->setText(target);
        EXPECT_EQ(fileDialog->selectedFiles().value(0), target);
        static_cast<QDialog*>(fileDialog)->accept();
    });
    orv::test::runScript(window->view()->page(), "location.href = '/report'; true;");
    ASSERT_TRUE(waitGui(saved));
    ASSERT_TRUE(waitGui([&] { return orv::test::readWholeFile(target.toStdString()) == "payload bytes"; }))
        << QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).join(",").toStdString() << "\n"
        << log.matching("ownload").size();
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{"chosen-name.txt"});
    EXPECT_EQ(log.count("Received download request 'report.txt'"), 2);
}

TEST_F(WebViewTest, OneZenkakuPressIsOneKeyMessageWithSeveralViews) {
    BrowserTestWindow* first = openWindow(1);
    openWindow(2, QRect(900, 40, 400, 300));
    ASSERT_TRUE(orv::test::loadAndWait(first->view(), serverUrl("/")));
    const std::string line = "Not sending key, client not connected";
    // As the window system delivers it: to the window, which passes it on.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Zenkaku_Hankaku, Qt::ShiftModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Zenkaku_Hankaku, Qt::ShiftModifier);
    QApplication::sendEvent(first->windowHandle(), &press);
    EXPECT_EQ(log.count(line), 1);
    QApplication::sendEvent(first->windowHandle(), &release);
    EXPECT_EQ(log.count(line), 2);
    // Other keys are none of the filter's business.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(first->windowHandle(), &other);
    EXPECT_EQ(log.count(line), 2);
}

TEST_F(WebViewTest, FullScreenInAndOutRestoresTheWindowEveryTime) {
    BrowserTestWindow* window = openWindow(1, QRect(60, 70, 640, 480));
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/")));
    const QRect normal = window->geometry();
    const QRect screen = window->screen()->geometry();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window->view()->enableFullScreen();
        EXPECT_TRUE(window->view()->isFullScreen());
        EXPECT_TRUE(orv::test::runScript(window->view()->page(), "!!document.getElementById('__ncfsExitBtn')").toBool());
        ASSERT_TRUE(waitGui([window] { return window->isFullScreen(); }));
        // Without a window manager nothing resizes the window: do what one would.
        window->setGeometry(screen);
        waitGui([&] { return window->geometry() == screen; }, 2000);
        // A second request while in full screen (a page asking again, kiosk
        // mode, a resize) must not replace what was saved.
        window->view()->enableFullScreen();
        EXPECT_EQ(orv::test::runScript(window->view()->page(), "document.mozFullScreen").toBool(), true);
        window->view()->disableFullScreen();
        EXPECT_FALSE(window->view()->isFullScreen());
        ASSERT_TRUE(waitGui([&] { return !window->isFullScreen() && window->geometry() == normal; }, 5000))
            << "geometry " << window->geometry().x() << "," << window->geometry().y() << " "
            << window->geometry().width() << "x" << window->geometry().height();
        EXPECT_EQ(orv::test::runScript(window->view()->page(), "document.mozFullScreen").toBool(), false);
        EXPECT_FALSE(orv::test::runScript(window->view()->page(), "!!document.getElementById('__ncfsExitBtn')").toBool());
    }
}

TEST_F(WebViewTest, KioskModeStartsInFullScreenWithoutControls) {
    server.route("/kiosk", html("<script>window.$ = function(sel) { return { hide: function() { window.hiddenBy = "
                                "sel; } }; };</script>"));
    orv::configKioskModeEnabled.setFromString("true");
    BrowserTestWindow* window = openWindow(1);
    EXPECT_TRUE(window->view()->isFullScreen());
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/kiosk")));
    EXPECT_TRUE(waitGui([&] { return orv::test::runScript(window->view()->page(), "window.kioskmode === true").toBool(); }));
    EXPECT_EQ(orv::test::runScript(window->view()->page(), "window.hiddenBy").toString(), "#fullscreen");
    window->view()->enableFullScreen();
    EXPECT_FALSE(orv::test::runScript(window->view()->page(), "!!document.getElementById('__ncfsExitBtn')").toBool());
    window->view()->disableFullScreen();
    EXPECT_TRUE(log.contains("ClientDebug: fullscreencontrols not enabled."));
    orv::configKioskModeEnabled.setFromString("false");
}

TEST_F(WebViewTest, ContextMenuOffersOnlyBackAndForward) {
    BrowserTestWindow* window = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/")));
    // A right click as the window system delivers it: the engine asks the view for its menu.
    const QPointF at(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at.toPoint()), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at.toPoint()), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &press);
    QApplication::sendEvent(window->windowHandle(), &release);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitGui([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) menu = m;
        return menu != nullptr;
    }));
    const QList<QAction*> actions = menu->actions();
    QStringList texts;
    for (QAction* action : actions) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Back", "Forward"}));
    menu->close();
}

TEST_F(WebViewTest, CleanupStopsTheNativeSide) {
    BrowserTestWindow* window = openWindow(1);
    orv::JsBridge bridge;
    ASSERT_TRUE(bridge.startJsBridgeServer());
    jsBridge = &bridge;
    window->view()->cleanup();
    EXPECT_EQ(jsBridge, nullptr);
    EXPECT_TRUE(log.contains("WebView_1: Cleanup called"));
    EXPECT_TRUE(log.contains("Stopping NativeClient"));
    bridge.destroyJsBridgeServer();
}

TEST_F(WebViewTest, ZoomFitsLargeRemoteScreensIntoFullScreen) {
    BrowserTestWindow* window = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/")));
    const QSize screen = window->screen()->geometry().size();
    window->view()->enableFullScreen();
    struct Row {
        int width, height;
        double zoom;
    } rows[] = {
        {screen.width() * 2, screen.height() * 2, 0.5},
        {screen.width(), screen.height(), 1.0},
        {screen.width() * 4 / 3, screen.height(), 0.75},
        {0, 0, 1.0},
    };
    for (const Row& row : rows) {
        window->setFrameSize(row.width, row.height);
        window->view()->updateZoomFactor();
        EXPECT_NEAR(window->view()->page()->zoomFactor(), row.zoom, 0.01) << row.width << "x" << row.height;
    }
    window->view()->disableFullScreen();
    EXPECT_DOUBLE_EQ(window->view()->page()->zoomFactor(), 1.0);
}

TEST_F(WebViewTest, VideoLiesExactlyBeneathThePagesCanvas) {
    server.route("/canvas", html("<div id=\"canvas\"></div>",
                                 "html, body { margin: 0; background: rgba(0, 0, 0, 0); } "
                                 "#canvas { position: absolute; left: 10.5px; top: 40px; width: 300.4px; "
                                 "height: 200px; background: rgb(255, 0, 0); }"));
    BrowserTestWindow* window = openWindow(1);
    ClientWebView* view = window->view();
    ASSERT_TRUE(orv::test::loadAndWait(view, serverUrl("/canvas")));

    const int h = window->height();
    // Every repaint of the engine's render widget measures the canvas again.
    ASSERT_TRUE(waitGui([&] { return window->viewportCalls > 0 && window->viewport == QRect(11, h - 240, 300, 200); }));
    int calls = window->viewportCalls;
    view->queryCanvasGeometry();
    ASSERT_TRUE(waitGui([&] { return window->viewportCalls > calls; }));
    EXPECT_EQ(window->viewport, QRect(11, h - 240, 300, 200));

    // A transparent body: the window clears to black with alpha 0.
    ASSERT_TRUE(waitGui([&] { return window->clearColorCalls > 0; }));
    EXPECT_EQ(window->clearColor, QColor(0, 0, 0, 0));

    // The page as the user sees it: the canvas element is where the viewport
    // says (the viewport's origin is the bottom left).
    const QRect onScreen(window->viewport.x(), h - window->viewport.y() - window->viewport.height(),
                         window->viewport.width(), window->viewport.height());
    QImage shot;
    // The window as drawn is kept for a look only when a check fails: a run
    // that passes leaves nothing behind.
    const auto keepShot = [&shot] {
        const std::string file = std::string(::testing::TempDir()) + "web-canvas.png";
        shot.save(QString::fromStdString(file));
        return "the window as drawn: " + file;
    };
    // The compositor draws a little after the load, and another test's
    // window on the same display may lie over this one for a while.
    ASSERT_TRUE(waitGui([&] {
        window->raise();
        shot = window->screen()->grabWindow(window->winId()).toImage();
        return QColor(shot.pixel(onScreen.center())) == QColor(255, 0, 0);
    })) << keepShot();
    EXPECT_EQ(QColor(shot.pixel(onScreen.center())), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(onScreen.left() + 1, onScreen.top() + 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(onScreen.right() - 1, onScreen.bottom() - 1)), QColor(255, 0, 0));
    EXPECT_NE(QColor(shot.pixel(onScreen.left() - 3, onScreen.center().y())), QColor(255, 0, 0));
    EXPECT_NE(QColor(shot.pixel(onScreen.center().x(), onScreen.bottom() + 3)), QColor(255, 0, 0));
    if (HasFailure()) ADD_FAILURE() << keepShot();

    // Zoomed out, the page's values shrink with the zoom.
    view->page()->setZoomFactor(0.5);
    calls = window->viewportCalls;
    view->queryCanvasGeometry();
    ASSERT_TRUE(waitGui([&] { return window->viewportCalls > calls; }));
    EXPECT_EQ(window->viewport, QRect(5, h - 120, 150, 100));

    // Without a canvas element the viewport is empty at the top.
    orv::test::runScript(view->page(), "document.getElementById('canvas').remove(); true;");
    calls = window->viewportCalls;
    view->queryCanvasGeometry();
    ASSERT_TRUE(waitGui([&] { return window->viewportCalls > calls; }));
    EXPECT_EQ(window->viewport, QRect(0, h, 0, 0));
}

TEST_F(WebViewTest, ClearColourFollowsThePageBackground) {
    BrowserTestWindow* window = openWindow(1);
    ClientWebView* view = window->view();
    ASSERT_TRUE(orv::test::loadAndWait(view, serverUrl("/")));
    struct Row {
        const char* background;
        QColor expected;
    } rows[] = {
        {"rgb(255, 255, 255)", QColor(255, 255, 255, 255)},
        {"rgba(0, 0, 0, 0)", QColor(0, 0, 0, 0)},
        {"rgba(51, 51, 51, 0.8)", QColor(51, 51, 51, 0)},  // the page script truncates alpha
        {"rgba(10, 20, 30, 1)", QColor(10, 20, 30, 255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.background);
        orv::test::runScript(view->page(), QString("document.body.style.background = '%1'; true;").arg(row.background));
        const int calls = window->clearColorCalls;
        view->requestJSTransparency();
        ASSERT_TRUE(waitGui([&] { return window->clearColorCalls > calls; }));
        EXPECT_EQ(window->clearColor, row.expected);
    }
    EXPECT_TRUE(waitGui([this] { return log.contains("enableTransparency() NOT called"); }));
}

TEST_F(WebViewTest, AutoResizeFitsTheWindowToThePageContent) {
    server.route("/sized", html("<div id=\"canvas\"></div><script>window.OverlayScrollbars = function() { return "
                                "{ getState: function() { return { contentScrollSize: { width: 500, height: 400 } "
                                "}; } }; };</script>"));
    BrowserTestWindow* window = openWindow(1);
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/sized")));
    window->setFrameSize(1280, 720);
    ASSERT_TRUE(waitGui([this] { return log.contains("WebView_1: Detected canvas resize from 0, 0 to 1280, 720"); }));
    ASSERT_TRUE(waitGui([window] { return window->size() == QSize(500, 400); }));
    // An unchanged frame size starts nothing more.
    log.clear();
    orv::test::spinGui(1200);
    EXPECT_FALSE(log.contains("Detected canvas resize"));
    EXPECT_FALSE(log.contains("Attempting view autoresize"));

    // A page without a canvas is left alone.
    ASSERT_TRUE(orv::test::loadAndWait(window->view(), serverUrl("/")));
    window->setFrameSize(1920, 1080);
    ASSERT_TRUE(waitGui([this] { return log.contains("Skipping view autoresize"); }));
}

TEST_F(WebViewTest, FormValuesReachThePageIntact) {
    server.route("/form", html("<input id=\"user\"><textarea name=\"pw\"></textarea><input name=\"pw\" id=\"second\">"
                               "<button id=\"go\" onclick=\"window.clicked = (window.clicked || 0) + 1\">go</button>"));
    BrowserTestWindow* window = openWindow(1);
    ClientWebView* view = window->view();
    ASSERT_TRUE(orv::test::loadAndWait(view, serverUrl("/form")));
    const std::string values[] = {
        "O'Brien",
        "ends in a backslash\\",
        "quote \" and ' both",
        "line\nbreak\r\nand\ttab",
        "separators \xE2\x80\xA8 and \xE2\x80\xA9 here",
        "'); window.injected = 1; ('",
        "\"); window.injected = 1; (\"",
        "</script><script>window.injected = 1;</script>",
        "\xE6\x97\xA5\xE6\x9C\xAC",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        view->setElementValueById("user", value, "second");
        view->setElementValueByName("pw", value, "");
        // An input drops line breaks by itself; the text area keeps them (as "\n").
        std::string single;
        std::string multi;
        for (std::string::size_type i = 0; i < value.size(); ++i) {
            if (value[i] != '\n' && value[i] != '\r') single += value[i];
            if (value[i] != '\r') multi += value[i];
        }
        EXPECT_EQ(orv::test::runScript(view->page(), "document.getElementById('user').value").toString().toStdString(),
                  single);
        EXPECT_EQ(orv::test::runScript(view->page(), "document.getElementsByName('pw')[0].value").toString().toStdString(),
                  multi);
    }
    EXPECT_FALSE(orv::test::runScript(view->page(), "typeof window.injected !== 'undefined'").toBool());
    EXPECT_EQ(orv::test::runScript(view->page(), "document.getElementById('second').value").toString(), "");
    EXPECT_EQ(orv::test::runScript(view->page(), "document.activeElement.id").toString(), "second");
    view->clickElementById("go");
    view->clickElementByName("missing");
    EXPECT_EQ(orv::test::runScript(view->page(), "window.clicked").toInt(), 1);

    // The broker URL reaches the page as a string, whatever it holds.
    auto* page = static_cast<ClientWebPage*>(view->page());
    const QUrl broker("https://broker.example/p?a='\"&b=%E2%80%A8");
    page->setBrokerUrl(broker);
    EXPECT_EQ(orv::test::runScript(page, "nativeClientBrokerURL").toString(), broker.toString());
    EXPECT_EQ(orv::test::runScript(page, "PAGE_MAX_RETRY_SECONDS").toInt(), 20);
}

TEST_F(WebViewTest, TitleAndWindowOperationsReachBothWindowsUntilShutdown) {
    BrowserTestWindow* window = openWindow(1);
    ClientWebView* view = window->view();
    const QUrl page = serverUrl("/");
    ASSERT_TRUE(orv::test::loadAndWait(view, page));
    const QString expected = page.toString() + " - Ubo Skylattice Client 16.0.0";
    ASSERT_TRUE(waitGui([&] { return window->windowTitle() == expected; }));
    EXPECT_EQ(view->windowTitle(), expected);
    orv::startupWarningText = "WARNING: OpenGL support missing";
    const QString warned = "WARNING: OpenGL support missing  -  https://user@srv.example/ - Ubo Skylattice Client 16.0.0";
    view->updateWindowTitle(QUrl("https://user:secret@srv.example/"));
    orv::startupWarningText.clear();
    EXPECT_EQ(window->windowTitle(), warned);
    EXPECT_EQ(view->windowTitle(), warned);
    view->setMinimumWindowSize(300, 200);
    EXPECT_EQ(window->minimumSize(), QSize(300, 200));

    view->shutdown();
    view->shutdown();
    EXPECT_TRUE(view->isClosing());
    EXPECT_EQ(view->owner(), nullptr);
    view->setTitle("after shutdown");
    EXPECT_EQ(view->windowTitle(), "after shutdown");
    EXPECT_EQ(window->windowTitle(), warned);
    EXPECT_EQ(log.count("WebView_1: Stopping resize timer"), 1);
}

TEST(WebViewNames, LogNamesAndConnectDialogNeed) {
    EXPECT_EQ(ClientWebView::logName(7), "WebView_7");
    EXPECT_EQ(ClientWebView::logName(-1), "WebView_-1");
    resetServerInformation();
    setHasConnectUrl(false);
    EXPECT_TRUE(needsConnectDialog());
    setSessionBrokerUrl(QUrl("https://broker.example/"));
    EXPECT_FALSE(needsConnectDialog());
    setHasConnectUrl(true);
    EXPECT_FALSE(needsConnectDialog());
    resetServerInformation();
    EXPECT_FALSE(needsConnectDialog());
    setHasConnectUrl(false);
}

}  // namespace
