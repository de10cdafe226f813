#pragma once

// What a render window asks of the view it holds, and of the rest of the
// client, without depending on how they are built.
//
// Every render window (ClientGLWidget) holds one child view that fills it:
// the browser view of the client's web page. The window makes it through the
// view factory that the browser-view code installs; until one is installed it
// makes a ClientPlainView, a plain widget without a page, so that windows (and
// their tests) work without a browser. The window reaches the view only
// through this interface.
//
// When the window of a remote screen is closed, it tells the client through
// the screen-closed handler that the central event thread installs; with none
// installed the news goes nowhere.
//
// Threading: GUI thread only, for the views and for installing the factory and
// the handler (before any window exists). The handler may be called from the
// GUI thread while other threads run.

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <cstdint>

class ClientGLWidget;

class ClientWindowView {
public:
    virtual ~ClientWindowView() = default;

    // The view as a widget: the window's only child.
    virtual QWidget* widget() = 0;
    // Stops the view's timers and makes it forget its window; called when the
    // window closes, right before the view itself is closed.
    virtual void shutdown() = 0;
    // Shuts the native side of the client down (the first window, at quit).
    virtual void cleanup() = 0;
    // Redraws the page's window contents (a stream has started).
    virtual void redrawWindow() = 0;
    // Sets the title of the window that holds the view.
    virtual void setTitle(const QString& title) = 0;
    // The URL of the page shown; empty without a page.
    virtual QUrl pageUrl() const = 0;
    // The page's background colour, and setting it.
    virtual QColor pageBackgroundColor() const = 0;
    virtual void setPageBackgroundColor(const QColor& color) = 0;
};

// The stand-in view: a widget whose "page" is only its URL and background
// colour. It deletes itself when it is closed, as the views of windows that
// the page opens do.
class ClientPlainView : public QWidget, public ClientWindowView {
    Q_OBJECT
public:
    ClientPlainView(QWidget* parent, ClientGLWidget* owner, int windowNumber);

    QWidget* widget() override { return this; }
    void shutdown() override { owner_ = nullptr; }
    void cleanup() override {}
    void redrawWindow() override { update(); }
    void setTitle(const QString& title) override;
    QUrl pageUrl() const override { return url_; }
    QColor pageBackgroundColor() const override { return background_; }
    void setPageBackgroundColor(const QColor& color) override { background_ = color; }

    // Sets the URL that pageUrl reports (tests of windows opened by a page).
    void setPageUrl(const QUrl& url) { url_ = url; }
    ClientGLWidget* owner() const { return owner_; }
    int windowNumber() const { return windowNumber_; }

private:
    ClientGLWidget* owner_;
    const int windowNumber_;
    QUrl url_;
    QColor background_{Qt::white};
};

// Makes the view of a new window: connect mode for the first window of the
// process, the window that will own it and its window number. The view is
// made without a parent; the window makes it its child.
using ClientViewFactory = ClientWindowView* (*)(bool connectMode, ClientGLWidget* owner,
                                                int windowNumber);

// Installs the factory of the browser views; null goes back to ClientPlainView.
void setClientViewFactory(ClientViewFactory factory);
// A new view from the installed factory (a ClientPlainView without one).
ClientWindowView* makeClientView(bool connectMode, ClientGLWidget* owner, int windowNumber);

// Told the screen id of a remote screen's window that the user closed.
using ScreenClosedHandler = void (*)(int32_t screenId);
// Installs the handler; null: the news goes nowhere.
void setScreenClosedHandler(ScreenClosedHandler handler);
// Calls the installed handler, if any.
void notifyScreenClosed(int32_t screenId);
