#include "client/gl/ClientWindowView.h"

#include "client/gl/ClientGLWidget.h"

#include <atomic>

namespace {

ClientViewFactory viewFactory = nullptr;
std::atomic<ScreenClosedHandler> screenClosedHandler{nullptr};

}  // namespace

ClientPlainView::ClientPlainView(QWidget* parent, ClientGLWidget* owner, int windowNumber)
    : QWidget(parent), owner_(owner), windowNumber_(windowNumber) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ClientPlainView::setTitle(const QString& title) {
    if (owner_ != nullptr) owner_->setWindowTitle(title);
}

void setClientViewFactory(ClientViewFactory factory) { viewFactory = factory; }

ClientWindowView* makeClientView(bool connectMode, ClientGLWidget* owner, int windowNumber) {
    if (viewFactory != nullptr) return viewFactory(connectMode, owner, windowNumber);
    return new ClientPlainView(nullptr, owner, windowNumber);
}

void setScreenClosedHandler(ScreenClosedHandler handler) { screenClosedHandler.store(handler); }

void notifyScreenClosed(int32_t screenId) {
    ScreenClosedHandler handler = screenClosedHandler.load();
    if (handler != nullptr) handler(screenId);
}
