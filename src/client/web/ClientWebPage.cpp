#include "client/web/ClientWebPage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QPushButton>
#include <QSslCertificate>
#include <QWebEngineCertificateError>

#include "client/NativeClient/core/StartupOptions.h"
#include "client/frontend/ConnectSession.h"
#include "client/web/ClientWebView.h"
#include "client/web/LoggableUrl.h"
#include "client/web/PageScriptText.h"
#include "client/web/WebViewOwner.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvCertificateHandlers.h"

namespace orv {
std::atomic<bool> httpsSession{true};
std::atomic<int32_t> sessionPort{0};
}  // namespace orv

namespace {

// SMGNT, QTGUI and bit 40.
constexpr uint64_t kNavigationLogMask = orv::LOG_SMGNT | orv::LOG_QTGUI | (1ULL << 40);

// Quitting when the last window closes is off while a question is open.
class QuitOnCloseOff {
public:
    QuitOnCloseOff() : saved_(QApplication::quitOnLastWindowClosed()) { QApplication::setQuitOnLastWindowClosed(false); }
    ~QuitOnCloseOff() { QApplication::setQuitOnLastWindowClosed(saved_); }

private:
    const bool saved_;
};

}  // namespace

ClientWebPage::ClientWebPage(int id, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), id(id) {
    ORV_LOG_DEBUG(logName() + ": New ClientWebPage loading");
}

ClientWebPage::~ClientWebPage() = default;

std::string ClientWebPage::logName() const { return "WebPage_" + std::to_string(id); }

ClientWebView* ClientWebPage::clientView() const { return qobject_cast<ClientWebView*>(view()); }

void ClientWebPage::showOwnerWindow() {
    ClientWebView* v = clientView();
    if (v != nullptr && v->ownerWindow() != nullptr) v->ownerWindow()->show();
}

void ClientWebPage::rejectAndHide() {
    ClientWebView* v = clientView();
    if (v == nullptr || v->ownerWindow() == nullptr) return;
    orv::logError(logName() + ": Invalid navigation request, hiding view");
    v->ownerWindow()->hide();
}

bool ClientWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    const std::string shown = loggableUrl(url);
    ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": User navigated to " + shown);
    if (!isBrokerMode()) return serverPage(url, isMainFrame);

    const bool isBrokerPage = allowBrokerNavigation(url);
    if (isBrokerPage) {
        if (isLeostreamStartPage(url)) {
            const std::string user = getBrokerUserName();
            if (!user.empty()) signIntoBroker(clientView(), user, getBrokerPassword());
        }
        if (isLeostreamLogoutPage(url)) {
            ORV_LOG_DEBUG_C(kNavigationLogMask, "Client signed out of broker");
            resetSessionBroker();
        }
    }
    if (!isConnectedToBroker()) return isBrokerPage ? brokerPage(url, isMainFrame) : serverPage(url, isMainFrame);
    if (url.scheme() == "vsl") return true;
    if (isBrokerPage) return brokerPage(url, isMainFrame);

    // Hand-over: only the broker's own main-frame page may send the session
    // to a server, never a frame inside it.
    if (!isMainFrame) {
        ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": Ignoring sub-frame navigation to " + shown);
        return false;
    }
    QString error;
    if (!setCurrentServerUrl(url.toString(), error)) {
        orv::logError(logName() + ":  broker -> server, error setting server url '" +
                      loggableUrl(getServerUrl()) + "', " + error.toStdString());
        return false;
    }
    ORV_LOG_DEBUG_C(kNavigationLogMask,
                    logName() + ": broker -> server, url '" + loggableUrl(getServerUrl()) + "'");
    setDisconnectedFromBroker();
    return serverPage(url, isMainFrame);
}

bool ClientWebPage::brokerPage(const QUrl& url, bool isMainFrame) {
    setConnectedToBroker();
    ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": Valid navigation request, client connected to broker service '" +
                                            loggableUrl(url) + "'");
    if (isMainFrame) setBackgroundColor(Qt::white);
    showOwnerWindow();
    return true;
}

bool ClientWebPage::serverPage(const QUrl& url, bool isMainFrame) {
    if (url.scheme() == "vsl") {
        // The link changes nothing by itself: the redirect it answers with is
        // judged as a page of its own.
        if (!url.host().isEmpty() && url.host(QUrl::FullyDecoded) == getServerUrl().host(QUrl::FullyDecoded)) {
            ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": Valid navigation request to server " + loggableUrl(url));
            return true;
        }
        rejectAndHide();
        return false;
    }
    if (!isFromSignInHost(url)) {
        rejectAndHide();
        return false;
    }
    ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": Valid navigation request to server " + loggableUrl(url));
    if (isMainFrame) {
        const bool https = url.scheme() == "https";
        const int port = url.port(https ? 443 : 80);
        const bool wasHttps = orv::httpsSession.load();
        if (https) {
            ORV_LOG_DEBUG_C(kNavigationLogMask,
                            logName() + (wasHttps ? ": Running in https session" : ": Changed to https session"));
        } else {
            ORV_LOG_DEBUG_C(kNavigationLogMask,
                            logName() + (wasHttps ? ": Changed to http session" : ": Running in http session"));
        }
        orv::httpsSession.store(https);
        const int32_t oldPort = orv::sessionPort.load();
        if (oldPort != 0 && oldPort != port) {
            ORV_LOG_DEBUG_C(kNavigationLogMask, logName() + ": Port changed from " + std::to_string(oldPort) + " to " +
                                                    std::to_string(port));
        }
        orv::sessionPort.store(port);
        setBackgroundColor(Qt::white);
    }
    showOwnerWindow();
    return true;
}

QWebEnginePage* ClientWebPage::createWindow(WebWindowType) {
    WebViewOwner* window = WebViewOwner::createPageWindow();
    ClientWebView* newView = window != nullptr ? window->ownerView() : nullptr;
    if (newView == nullptr) {
        orv::logError(logName() + ": No render window for a page-opened window");
        return nullptr;
    }
    newView->loadUrl(url());
    // The window is the connection's context: once it is gone, later loads reach nothing.
    connect(newView->page(), &QWebEnginePage::loadFinished, window->ownerWidget(),
            [window](bool success) { window->loadFinished(success); });
    newView->setAttribute(Qt::WA_DeleteOnClose);
    return newView->page();
}

void ClientWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                             const QString&) {
    const std::string text = logName() + ":JS:" + message.toStdString();
    if (orv::selectedTopics(orv::LOG_JS) != 0) {
        orv::logInfo(orv::topicLead(orv::LOG_JS) + text);
    } else if (orv::startupOptions.jsConsole) {
        orv::logInfo(text);
    } else {
        ORV_LOG_DEBUG(text);
    }
}

bool ClientWebPage::certificateError(const QWebEngineCertificateError& error) {
    ORV_LOG_DEBUG("SSL certificateError");
    if (getIgnoreSslError()) {
        orv::logNotice("Ignoring SSL certificateError");
        return true;
    }
    const QString host = error.url().host(QUrl::FullyDecoded);
    QuitOnCloseOff quitOff;
    if (!error.isOverridable()) {
        QMessageBox box(QMessageBox::Critical, "Certificate Error",
                        "Can't load page.  Certificate Error: " + error.errorDescription(), QMessageBox::Ok);
        box.setObjectName("certificateErrorBox");
        box.exec();
        return false;
    }
    QMessageBox box;
    box.setObjectName("certificateWarningBox");
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle("Security Warning!  Your Connection is Not Private");
    box.setText("Attackers may be stealing your information (such as passwords, video, and keyboard presses) from " +
                host + ".\n\nUnsecure certificate: " + error.errorDescription() + ".\n\nContact the system admins of " +
                host + " for more assistance.");
    box.addButton("Proceed Anyway", QMessageBox::AcceptRole);
    QPushButton* abort = box.addButton("Abort (Recommended)", QMessageBox::RejectRole);
    box.setDefaultButton(abort);
    box.exec();
    if (box.clickedButton() == abort || box.clickedButton() == nullptr) return false;
    // The native connections accept exactly this certificate for this host.
    const QList<QSslCertificate> chain = error.certificateChain();
    if (!chain.isEmpty()) {
        const QByteArray sha256 = chain.first().digest(QCryptographicHash::Sha256).toHex();
        orv::acceptCertificateForHost(host.toStdString(), sha256.toStdString());
    }
    return true;
}

void ClientWebPage::setBrokerUrl(const QUrl& brokerUrl) {
    ORV_LOG_DEBUG("ClientDebug: Setting broker URL in web client " + loggableUrl(brokerUrl));
    runJavaScript("nativeClientBrokerURL = " + scriptStringLiteral(brokerUrl.toString()) +
                  "; PAGE_MAX_RETRY_SECONDS = 20;");
}
