#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWindow>

#include "client/NativeClient/core/NativeClientCanvasRegistry.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLWidget.h"
#include "client/web/BrowserViews.h"
#include "client/web/ClientWebView.h"
#include "client/web/PageScriptText.h"
#include "support/BrowserTestSupport.h"
#include "support/CapturingLogger.h"
#include "support/TestPageServer.h"

namespace {

using orv::test::waitGui;

// The browser view in a real render window: the page's canvas and background
// reach the window, and a page-opened window becomes the canvas of its screen.
TEST(BrowserViews, RenderWindowsHoldBrowserViews) {
    orv::test::CapturingLogger log("trace");
    resetServerInformation();
    orv::test::TestPageServer server("127.0.0.1");
    orv::test::PageResponse canvasPage;
    canvasPage.body =
        "<!DOCTYPE html><html><head><style>html, body { margin: 0; background: rgba(0, 0, 0, 0); } #canvas { "
        "position: absolute; left: 20px; top: 30px; width: 320px; height: 240px; }</style></head><body><div "
        "id=\"canvas\"></div></body></html>";
    server.route("/", canvasPage);
    server.route("/screen", canvasPage);
    QString error;
    ASSERT_TRUE(setCurrentServerUrl(QString::fromStdString(server.url("/")), error));
    installBrowserViews();

    auto* window = new ClientGLWidget(false);
    auto* view = dynamic_cast<ClientWebView*>(window->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->owner(), GLWindowOwner::of(window));
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(waitGui([window] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    ASSERT_TRUE(orv::test::loadAndWait(view, QUrl(QString::fromStdString(server.url("/")))));
    const int h = window->QWidget::height();
    ASSERT_TRUE(waitGui([&] {
        int x, y, width, height;
        window->getViewport(x, y, width, height);
        return x == 20 && y == h - 270 && width == 320 && height == 240;
    }));
    ASSERT_TRUE(waitGui([window] { return window->getClearColor() == QColor(0, 0, 0, 0); }));

    const QUrl second(QString::fromStdString(server.url("/screen?w=1920&screen=2")));
    orv::test::runScript(view->page(), "window.open(" + scriptStringLiteral(second.toString()) + "); true;");
    orv::OrvCanvas* canvas = nullptr;
    ASSERT_TRUE(waitGui([&] { return (canvas = orv::retrieveCanvas(2, false)) != nullptr; }));
    auto* opened = dynamic_cast<ClientGLWidget*>(canvas);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->view()->pageUrl(), second);
    EXPECT_TRUE(waitGui([opened] { return opened->isVisible(); }));
    EXPECT_EQ(opened->windowTitle().toStdString().rfind("Screen 2 - http://127.0.0.1:", 0), 0u)
        << opened->windowTitle().toStdString();

    opened->close();
    delete opened;
    delete window;
    orv::test::spinGui(50);
    resetServerInformation();
}

}  // namespace
