#include "client/frontend/ClientWebViewConnect.h"

#include <memory>

#include <QWebEnginePage>

#include "client/NativeClient/core/JsBridge.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "client/frontend/ConnectDialog.h"
#include "client/frontend/ConnectFrontEnd.h"
#include "client/frontend/ConnectSession.h"
#include "client/gl/ClientGLWidget.h"
#include "client/web/BrowserViews.h"
#include "client/web/ClientWebPage.h"
#include "client/web/LoggableUrl.h"
#include "client/web/PageScriptText.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace {

int defaultPort(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
}

const char* const kCsrfScript =
    "(function() { var m = document.querySelector('meta[name=\"CSRFToken\"]');"
    " return m ? m.getAttribute('content') : null; })()";

}  // namespace

ClientWebViewConnect::ClientWebViewConnect(QWidget* parent, ClientGLWidget* window, int windowNumber)
    : ClientWebView(parent, new GLWindowOwner(window), windowNumber) {
    loadFirstPage();
}

ClientWebViewConnect::~ClientWebViewConnect() { delete dialog_.data(); }

ConnectDialog* ClientWebViewConnect::connectDialog() {
    if (dialog_.isNull()) dialog_ = new ConnectDialog(this);
    return dialog_.data();
}

bool ClientWebViewConnect::loadFirstPage() {
    const std::string connectUrl = orv::startupConnectUrl();
    if (!connectUrl.empty()) {
        QString error;
        if (setCurrentServerUrl(QString::fromStdString(connectUrl), error)) {
            loadUrl(getServerUrl());
            return true;
        }
        orv::setConnectDialogError(error.toStdString());
        return false;
    }
    if (isBrokerMode()) {
        loadUrl(getBrokerUrl());
        return true;
    }
    return false;
}

QString ClientWebViewConnect::nonceScript(const std::string& nonce) {
    const QString literal = scriptStringLiteral(nonce);
    return "window.orvBridgeNonce = " + literal + ";\nwindow.dispatchEvent(new CustomEvent(\"orvbridgenonce\", "
           "{detail: " + literal + "}));";
}

bool ClientWebViewConnect::isServerOrigin(const QUrl& url) {
    const QUrl server = getServerUrl();
    if (server.isEmpty() || url.isEmpty()) return false;
    return url.scheme() == server.scheme() &&
           url.host(QUrl::FullyDecoded).compare(server.host(QUrl::FullyDecoded), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(server) && defaultPort(url) > 0;
}

void ClientWebViewConnect::handleLoadStarted() { ClientWebView::handleLoadStarted(); }

void ClientWebViewConnect::handleLoadFinished(bool success) {
    if (isClosing() || page() == nullptr) return;
    ClientWebView::handleLoadFinished(success);
    const QUrl url = page()->url();
    if (!success) {
        ORV_LOG_DEBUG_C(orv::LOG_NET, logName() + ": Loading failed: " + loggableUrl(url));
        return;
    }
    if (isBrokerMode() && allowBrokerNavigation(url)) return;  // a broker page gets no nonce
    if (!isServerOrigin(url)) {
        ORV_LOG_DEBUG_C(orv::LOG_NET, logName() + ": Not the server's origin, no hand-over: " + loggableUrl(url));
        emit pageRefused(url);
        return;
    }
    QPointer<ClientWebViewConnect> self(this);
    QPointer<QWebEnginePage> loaded(page());
    page()->toHtml([self, loaded, url](const QString& html) {
        // The answer comes later: the view or its page may have moved on.
        if (self.isNull() || self->isClosing() || loaded.isNull() || self->page() != loaded.data() ||
            loaded->url() != url)
            return;
        emit self->html(html);
        self->checkServerPage(url, html);
    });
}

void ClientWebViewConnect::checkServerPage(const QUrl& url, const QString& html) {
    if (!html.contains(QLatin1String(orv::SERVER_PAGE_MARKER))) {
        ORV_LOG_DEBUG_C(orv::LOG_NET, logName() + ": No server page, no hand-over: " + loggableUrl(url));
        emit pageRefused(url);
        return;
    }
    // The server connection presents the session cookie the view took from
    // the server's host and the page's CSRF token. The page opens the bridge
    // as soon as it has the nonce, so both are in place before it goes in.
    orv::setServerSessionId(orv::sessionCookieValue.get());
    QPointer<ClientWebViewConnect> self(this);
    QPointer<QWebEnginePage> loaded(page());
    page()->runJavaScript(kCsrfScript, [self, loaded, url](const QVariant& result) {
        const std::string token =
            result.isValid() && !result.isNull() ? result.toString().toStdString() : std::string();
        orv::NativeClient::instance()->setCsrfToken(token);
        // The answer comes later: the view or its page may have moved on.
        if (self.isNull() || self->isClosing() || loaded.isNull() || self->page() != loaded.data() ||
            loaded->url() != url)
            return;
        self->handOverNonce(url);
    });
}

void ClientWebViewConnect::handOverNonce(const QUrl& url) {
    const std::string nonce = orv::renewJsBridgeNonce();
    page()->runJavaScript(nonceScript(nonce));
    ORV_LOG_DEBUG_C(orv::LOG_NET, logName() + ": Server page recognised: " + loggableUrl(url));
    if (isBrokerMode()) {
        if (auto* clientPage = dynamic_cast<ClientWebPage*>(page())) clientPage->setBrokerUrl(getBrokerUrl());
    }
    emit nonceHandedOver(url);
}

void signIntoBrokerForm(ClientWebView* view, const std::string& user, const std::string& password) {
    if (view == nullptr || view->page() == nullptr) return;
    QWebEnginePage* page = view->page();
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<ClientWebView> target(view);
    *connection = QObject::connect(page, &QWebEnginePage::loadFinished, view,
                                   [target, connection, user, password](bool success) {
                                       QObject::disconnect(*connection);
                                       if (!success || target.isNull() || target->isClosing()) return;
                                       ORV_LOG_DEBUG_C(orv::LOG_BROKER, "Submitting the broker's sign-in form");
                                       target->setElementValueByName(orv::configBrokerUserField.get(), user, "");
                                       target->setElementValueByName(orv::configBrokerPasswordField.get(),
                                                                     password, "");
                                       target->clickElementByName(orv::configBrokerSubmitField.get());
                                   });
}

namespace {

ClientWindowView* makeView(bool connectMode, ClientGLWidget* owner, int windowNumber) {
    if (connectMode) return new ClientWebViewConnect(nullptr, owner, windowNumber);
    return new ClientWebView(nullptr, new GLWindowOwner(owner), windowNumber);
}

}  // namespace

void installClientViews() {
    installBrowserViews();
    setClientViewFactory(&makeView);
    setBrokerSignInHandler(&signIntoBrokerForm);
}
