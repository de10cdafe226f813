#include "support/BrowserTestWindow.h"

#include <QBoxLayout>
#include <QWebEnginePage>

#include "client/gl/PageWindowScreen.h"

namespace orv::test {

BrowserTestWindow::BrowserTestWindow(int windowId) {
    view_ = new ClientWebView(nullptr, this, windowId);
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    layout->addWidget(view_.data());
}

BrowserTestWindow::~BrowserTestWindow() {
    // The view is a child; it goes with the widget unless it went before.
    if (ClientWebView* v = view_.data()) delete v;
}

void BrowserTestWindow::setViewport(int x, int y, int width, int height) {
    viewport = QRect(x, y, width, height);
    ++viewportCalls;
}

void BrowserTestWindow::setClearColor(const QColor& color) {
    clearColor = color;
    ++clearColorCalls;
}

void BrowserTestWindow::loadFinished(bool success) {
    ++loadFinishedCalls;
    if (!success || view_.isNull()) return;
    int screen = 0;
    if (screenNumberFromUrl(view_->page()->url(), screen)) {
        screenKnown = true;
        screenNumber = screen;
    }
}

std::vector<QPointer<BrowserTestWindow>>& BrowserTestWindow::pageWindows() {
    static std::vector<QPointer<BrowserTestWindow>> windows;
    return windows;
}

void BrowserTestWindow::installPageWindowFactory() {
    WebViewOwner::setPageWindowFactory([]() -> WebViewOwner* {
        auto* window = new BrowserTestWindow(static_cast<int>(pageWindows().size()) + 100);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(640, 480);
        pageWindows().emplace_back(window);
        return window;
    });
}

}  // namespace orv::test
