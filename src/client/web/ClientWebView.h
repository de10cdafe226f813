#pragma once

// The browser view of every client window. It fills its render window (the
// owner) and lies transparently above the video; it loads the server's page
// (or a broker's) through a fresh ClientWebPage per load and keeps the native
// side in line with the page: its profile and user agent (which carries the
// js-bridge port), the session cookie, downloads, full screen, the canvas
// geometry and background colour, window size, title and form filling.
//
// Trust: a download is saved only where the user chose in a save dialog and
// is never opened; the session cookie is taken only from the server's host;
// every value put into a script goes in as a JSON string literal.
//
// Ownership: the render window owns the view; the view owns its pages and its
// resize timer, never its profile. The owner is watched: once it is gone (or
// the view was shut down) the mirrored window calls act on the view alone.
//
// Threading: GUI thread only. Page scripts answer later on the GUI thread;
// every answer re-tests `closing` and whether the view still exists.

#include <QByteArray>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineView>
#include <string>

#include "client/gl/ClientWindowView.h"

class ImageResizeTimer;
class QWebEngineCookieStore;
class QWebEngineDownloadItem;
class QWebEngineProfile;
class WebViewOwner;
namespace orv {
class JsBridge;
}

class ClientWebView : public QWebEngineView, public ClientWindowView {
    Q_OBJECT
public:
    /// Builds the view: profile, user agent, settings, scheme handler, key
    /// filter, resize timer, cookie watch, and full screen in kiosk mode.
    ClientWebView(QWidget* parent, WebViewOwner* owner, int windowId);
    ~ClientWebView() override;

    /// Loads the URL in a fresh page.
    void loadUrl(const QUrl& url);

    /// "WebView_" and the id.
    static std::string logName(int windowId);
    std::string logName() const { return logName(windowId); }

    // --- what the render window asks of its view ---
    QWidget* widget() override { return this; }
    QUrl pageUrl() const override;
    QColor pageBackgroundColor() const override;
    void setPageBackgroundColor(const QColor& color) override;

    WebViewOwner* owner() const;
    QWidget* ownerWindow() const;
    bool isClosing() const { return closing; }
    QWebEngineProfile* webProfile() const { return profile; }

    // --- full screen ---
    bool isFullScreen() const { return fullScreen; }
    void setJSFullScreenProperty(bool on);
    void showFullScreenControls(bool showHint);
    void hideFullScreenControls();
    void enableFullScreen();
    void disableFullScreen();
    void updateZoomFactor();
    bool saveInitialGeometry();
    void revertToInitialGeometry(bool useSavedValues);

    // --- canvas geometry, transparency, auto-resize ---
    void requestJSTransparency();
    void startResizeTimer();
    void stopResizeTimer();
    void resizeWindow(int width, int height);
    void restartRedrawTimer() { redrawTimer.start(); }

    // --- page form helpers (values go into the scripts JSON-encoded) ---
    void setElementValueById(const std::string& id, const std::string& value, const std::string& focusId);
    void setElementValueByName(const std::string& name, const std::string& value, const std::string& focusName);
    void clickElementById(const std::string& id);
    void clickElementByName(const std::string& name);

    // --- mirrored window operations: the view, then its owner window ---
    void applyWindowFlags(Qt::WindowFlags flags);
    void showFullScreenWindow();
    void showMaximizedWindow();
    void showMinimizedWindow();
    void showNormalWindow();
    void showWindow();
    void setMinimumWindowSize(const QSize& size);
    void setMinimumWindowSize(int width, int height);
    void setMaximumWindowSize(const QSize& size);
    void setMaximumWindowSize(int width, int height);
    void setTitle(const QString& title) override;
    void moveWindow(const QPoint& position);
    void moveWindow(int x, int y);
    void adjustWindowSize();
    void setFixedWindowSize(int width, int height);
    void updateWindowTitle(const QUrl& url);
    /// Detaches the view from its window: closing, no owner, timers stopped.
    void shutdown() override;

    /// The remote frame size seen at the last auto-resize.
    int lastFrameWidth = 0;
    int lastFrameHeight = 0;

signals:
    void html(QString text);

public slots:
    void handleLoadStarted();
    void handleLoadFinished(bool success);
    void redrawWindow() override;
    void acceptFullScreen(QWebEngineFullScreenRequest request);
    void queryCanvasGeometry();
    void cleanup() override;
    void cookieAdded(QNetworkCookie cookie);
    void downloadRequest(QWebEngineDownloadItem* download);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void runScript(const QString& script);
    void toggleFullScreenFromKey();

    QWebEngineProfile* profile = nullptr;
    bool ownsProfile = false;
    bool fullScreenControlsEnabled = false;
    bool fullScreen = false;
    QTimer redrawTimer;
    QWebEngineCookieStore* cookieStore = nullptr;
    QMetaObject::Connection cookieConnection;
    ImageResizeTimer* resizeTimer = nullptr;
    WebViewOwner* owner_ = nullptr;
    QPointer<QWidget> ownerWidget_;
    int windowId = 0;
    bool closing = false;
    unsigned savedWindowFlags = 0xffffffffu;
    QByteArray savedGeometry;
};

/// Whether start-up needs the connect dialog: not with a connect URL, not in broker mode.
bool needsConnectDialog();

/// The js-bridge object start-up made (null when native decoding is off);
/// stopped and cleared by ClientWebView::cleanup.
extern orv::JsBridge* jsBridge;
