#pragma once

// The browser view as the render window's view: a ClientWebView that is also
// the window's ClientWindowView, with the window seen through
// ClientGLViewOwner (the WebViewOwner the browser view asks).
//
// installClientViews() puts these views into every render window: the first
// window (connect mode) gets a ClientWebViewConnect, the others a
// ClientWindowWebView; a window a page opens gets a new hidden render window
// of its own.
//
// Ownership: the render window holds the view (its child); the view owns its
// owner adapter, which only points at the window.
//
// Threading: GUI thread only.

#include <memory>

#include "client/gl/ClientGLWidget.h"
#include "client/gl/ClientWindowView.h"
#include "client/web/ClientWebView.h"
#include "client/web/WebViewOwner.h"


/// The render window as the browser view's owner.
class ClientGLViewOwner : public WebViewOwner {
public:
    explicit ClientGLViewOwner(ClientGLWidget* window) : window_(window) {}

    QWidget* ownerWidget() override;
    ClientWebView* ownerView() override { return view_; }
    void setViewport(int x, int y, int width, int height) override;
    void setClearColor(const QColor& color) override;
    int frameWidth() const override;
    int frameHeight() const override;
    void loadFinished(bool success) override;

    void setView(ClientWebView* view) { view_ = view; }

private:
    QPointer<ClientGLWidget> window_;
    ClientWebView* view_ = nullptr;
};

class ClientWindowWebView : public ClientWebView, public ClientWindowView {
    Q_OBJECT
public:
    ClientWindowWebView(QWidget* parent, ClientGLWidget* window, int windowNumber);
    ~ClientWindowWebView() override;

    ClientGLViewOwner* viewOwner() const { return viewOwner_.get(); }

    // --- the render window's view interface ---
    QWidget* widget() override { return this; }
    void shutdown() override { ClientWebView::shutdown(); }
    void cleanup() override { ClientWebView::cleanup(); }
    void redrawWindow() override { ClientWebView::redrawWindow(); }
    void setTitle(const QString& title) override { ClientWebView::setTitle(title); }
    QUrl pageUrl() const override;
    QColor pageBackgroundColor() const override;
    void setPageBackgroundColor(const QColor& color) override;

private:
    // The adapter must exist before the base, which asks it for the window.
    ClientWindowWebView(QWidget* parent, ClientGLViewOwner* owner, int windowNumber);

    std::unique_ptr<ClientGLViewOwner> viewOwner_;
};

/// Installs the factories of the render windows' views and of page-opened
/// windows, and the broker sign-in (signIntoBrokerForm). GUI thread, before
/// the first window exists.
void installClientViews();
