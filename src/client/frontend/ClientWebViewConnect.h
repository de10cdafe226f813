#pragma once

// The first window's browser view: it chooses the first page, recognises the
// server's page and hands it the js-bridge nonce, keeps the connect dialog,
// and signs in through the connection broker.
//
// First page: the start-up connect address (made the session's server), else
// the broker's address (broker mode), else nothing: the connect dialog asks.
//
// The server's page: a main-frame page of the session server's own origin
// (scheme, host and port) whose HTML carries SERVER_PAGE_MARKER. Only such a
// page receives the nonce and gives its CSRF token to the central event
// thread, the token first: the page may open the bridge, and the client its
// ticket request, as soon as the nonce is in. Every such load renews the nonce (a reload gets a new one), and the
// nonce goes into the page as a JSON string, by a script run in the main
// frame only, never in a sub-frame or another page:
//
//     window.orvBridgeNonce = "<nonce>";
//     window.dispatchEvent(new CustomEvent("orvbridgenonce", {detail: "<nonce>"}));
//
// The page opens ws://127.0.0.1:<bridgePort>/ws/<any>/<client id>/<nonce>
// with the port from its user agent ("bridgePort:<n>"). A page that changed
// (navigated away) before its HTML arrived receives nothing.
//
// Broker sign-in: signIntoBroker (called when the navigation rules see the
// broker's start page) fills the sign-in form of the page being loaded once
// it has loaded, with the field names of `Client.Broker.Leostream.*`, and
// submits it. The password goes into the page as a JSON string and is never
// logged.
//
// Threading: GUI thread only.

#include <QPointer>
#include <QString>
#include <QUrl>

#include "client/web/ClientWebView.h"

class ClientGLWidget;
class ConnectDialog;

class ClientWebViewConnect : public ClientWebView {
    Q_OBJECT
public:
    ClientWebViewConnect(QWidget* parent, ClientGLWidget* window, int windowNumber);
    ~ClientWebViewConnect() override;

    /// The connect dialog of this view, made on first use.
    ConnectDialog* connectDialog();

    /// Loads what start-up chose (see the header); false when nothing was chosen.
    bool loadFirstPage();

    /// The script that hands the nonce to the page.
    static QString nonceScript(const std::string& nonce);

    /// Whether the URL has the session server's origin: scheme, host (fully
    /// decoded) and port (the scheme's default when none is named).
    static bool isServerOrigin(const QUrl& url);

signals:
    /// A recognised server page received a nonce (tests and diagnostics).
    void nonceHandedOver(QUrl url);
    /// A loaded page was not handed a nonce: not the server's origin or no marker.
    void pageRefused(QUrl url);

public slots:
    void handleLoadStarted();
    void handleLoadFinished(bool success);

private:
    void checkServerPage(const QUrl& url, const QString& html);
    void handOverNonce(const QUrl& url);

    QPointer<ConnectDialog> dialog_;
};

/// Fills and submits the broker's sign-in form once the view's current page
/// has loaded.
void signIntoBrokerForm(ClientWebView* view, const std::string& user, const std::string& password);

/// Installs the browser views into the render windows (installBrowserViews),
/// with a ClientWebViewConnect for the first window (connect mode), and the
/// broker sign-in (signIntoBrokerForm). GUI thread, before the first window.
void installClientViews();
