#include "client/frontend/ClientWindowWebView.h"

#include <QWebEnginePage>

#include "client/frontend/ClientWebViewConnect.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLWidget.h"

QWidget* ClientGLViewOwner::ownerWidget() { return window_.data(); }

void ClientGLViewOwner::setViewport(int x, int y, int width, int height) {
    if (window_) window_->setViewport(x, y, width, height);
}

void ClientGLViewOwner::setClearColor(const QColor& color) {
    if (window_) window_->setClearColor(color);
}

int ClientGLViewOwner::frameWidth() const { return window_ ? window_->getFrameWidth() : 0; }

int ClientGLViewOwner::frameHeight() const { return window_ ? window_->getFrameHeight() : 0; }

void ClientGLViewOwner::loadFinished(bool success) {
    if (window_) window_->loadFinished(success);
}

ClientWindowWebView::ClientWindowWebView(QWidget* parent, ClientGLWidget* window, int windowNumber)
    : ClientWindowWebView(parent, new ClientGLViewOwner(window), windowNumber) {}

ClientWindowWebView::ClientWindowWebView(QWidget* parent, ClientGLViewOwner* owner, int windowNumber)
    : ClientWebView(parent, owner, windowNumber), viewOwner_(owner) {
    viewOwner_->setView(this);
}

ClientWindowWebView::~ClientWindowWebView() { viewOwner()->setView(nullptr); }

QUrl ClientWindowWebView::pageUrl() const { return page() != nullptr ? page()->url() : QUrl(); }

QColor ClientWindowWebView::pageBackgroundColor() const {
    return page() != nullptr ? page()->backgroundColor() : QColor(Qt::white);
}

void ClientWindowWebView::setPageBackgroundColor(const QColor& color) {
    if (page() != nullptr) page()->setBackgroundColor(color);
}

namespace {

ClientWindowView* makeView(bool connectMode, ClientGLWidget* owner, int windowNumber) {
    if (connectMode) return new ClientWebViewConnect(nullptr, owner, windowNumber);
    return new ClientWindowWebView(nullptr, owner, windowNumber);
}

WebViewOwner* makePageWindow() {
    // Hidden until its page's first accepted navigation shows it.
    auto* window = new ClientGLWidget(false);
    auto* view = dynamic_cast<ClientWindowWebView*>(window->view());
    if (view == nullptr) {
        delete window;
        return nullptr;
    }
    return view->viewOwner();
}

}  // namespace

void installClientViews() {
    setClientViewFactory(&makeView);
    WebViewOwner::setPageWindowFactory(&makePageWindow);
    setBrokerSignInHandler(&signIntoBrokerForm);
}
