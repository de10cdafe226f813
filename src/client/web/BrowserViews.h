#pragma once

// Puts the browser views into the render windows: every ClientGLWidget made
// from now on holds a ClientWebView, which reaches its window through a
// GLWindowOwner, and a window that a page opens is a new hidden
// ClientGLWidget in the ordinary mode.
//
// The connect view of the first window belongs to the connect front end;
// until it exists the first window gets a plain ClientWebView too.
//
// Ownership: the owner object is a child of its window and goes with it.
//
// Threading: GUI thread; install before the first window is made.

#include <QObject>

#include "client/web/WebViewOwner.h"

class ClientGLWidget;

class GLWindowOwner : public QObject, public WebViewOwner {
    Q_OBJECT
public:
    explicit GLWindowOwner(ClientGLWidget* window);

    QWidget* ownerWidget() override;
    ClientWebView* ownerView() override;
    void setViewport(int x, int y, int width, int height) override;
    void setClearColor(const QColor& color) override;
    int frameWidth() const override;
    int frameHeight() const override;
    void loadFinished(bool success) override;

    /// The owner object of a window made while the browser views were installed.
    static GLWindowOwner* of(ClientGLWidget* window);

private:
    ClientGLWidget* window_;
};

/// Installs the view factory of the render windows and the page-window factory.
void installBrowserViews();
