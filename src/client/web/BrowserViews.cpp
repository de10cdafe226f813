#include "client/web/BrowserViews.h"

#include "client/gl/ClientGLWidget.h"
#include "client/web/ClientWebView.h"

GLWindowOwner::GLWindowOwner(ClientGLWidget* window) : QObject(window), window_(window) {}

QWidget* GLWindowOwner::ownerWidget() { return window_; }

ClientWebView* GLWindowOwner::ownerView() { return dynamic_cast<ClientWebView*>(window_->view()); }

void GLWindowOwner::setViewport(int x, int y, int width, int height) { window_->setViewport(x, y, width, height); }

void GLWindowOwner::setClearColor(const QColor& color) { window_->setClearColor(color); }

int GLWindowOwner::frameWidth() const { return window_->getFrameWidth(); }

int GLWindowOwner::frameHeight() const { return window_->getFrameHeight(); }

void GLWindowOwner::loadFinished(bool success) { window_->loadFinished(success); }

GLWindowOwner* GLWindowOwner::of(ClientGLWidget* window) {
    return window->findChild<GLWindowOwner*>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {
ClientWindowView* makeBrowserView(bool, ClientGLWidget* owner, int windowNumber) {
    return new ClientWebView(nullptr, new GLWindowOwner(owner), windowNumber);
}
}  // namespace

void installBrowserViews() {
    setClientViewFactory(&makeBrowserView);
    WebViewOwner::setPageWindowFactory([]() -> WebViewOwner* {
        auto* window = new ClientGLWidget(false);
        return GLWindowOwner::of(window);
    });
}
