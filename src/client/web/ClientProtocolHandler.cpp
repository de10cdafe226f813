#include "client/web/ClientProtocolHandler.h"

#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include "client/frontend/ConnectSession.h"
#include "client/web/LoggableUrl.h"
#include "common/core/OrvLogger.h"

ClientProtocolHandler* clientProtocolHandler = nullptr;

ClientProtocolHandler::ClientProtocolHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), scheme(QByteArrayLiteral("vsl")) {
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ViewSourceAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ClientProtocolHandler::~ClientProtocolHandler() = default;

void ClientProtocolHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    ORV_LOG_DEBUG("ClientProtocolHandler called for 'vsl'");
    const QByteArray method = job->requestMethod();
    const QUrl url = job->requestUrl();
    if (!validateUrl(url)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (method != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    job->redirect(translateUrl(url));
}

bool ClientProtocolHandler::validateUrl(const QUrl& url) {
    if (!url.isValid()) {
        orv::logError("ProtocolHandler: Invalid URL '" + loggableUrl(url) + "'");
        return false;
    }
    if (url.scheme() != "vsl") {
        orv::logError("ProtocolHandler: Unsupported scheme '" + loggableUrl(url) + "'");
        return false;
    }
    return true;
}

QUrl ClientProtocolHandler::translateUrl(const QUrl& url) {
    QUrl target;
    target.setHost(url.host(QUrl::FullyDecoded), QUrl::DecodedMode);
    target.setPath(url.path(QUrl::FullyDecoded), QUrl::DecodedMode);
    if (url.port(-1) > 0) target.setPort(url.port(-1));
    ORV_LOG_TRACE("ClientProtocolHandler created URL " + target.toString().toStdString());

    const QUrlQuery query(url);
    auto value = [&query](const char* name) { return query.queryItemValue(name).toStdString(); };
    if (query.hasQueryItem("user")) {
        setUserName(value("user"));
    } else if (query.hasQueryItem("username")) {
        setUserName(value("username"));
    }
    if (query.hasQueryItem("broker-user")) setBrokerUserName(value("broker-user"));
    if (query.hasQueryItem("secure")) target.setScheme("https");
    if (target.scheme().isEmpty()) target.setScheme(target.port(-1) == 80 ? "http" : "https");
    if (query.hasQueryItem("password")) {
        if (isBrokerHttps()) {
            ORV_LOG_DEBUG("Setting user password in query");
            setPassword(value("password"));
        } else {
            orv::logError("Broker URL defines 'password' parameter, which is only accepted over https "
                          "client/broker connection.");
            orv::logError("Ignoring 'password' parameter.");
        }
    }
    if (query.hasQueryItem("broker-password")) {
        if (isBrokerHttps()) {
            ORV_LOG_DEBUG("Setting broker password");
            setBrokerPassword(value("broker-password"));
        } else {
            orv::logError("Broker URL defines 'broker-password' parameter, which is only accepted over https "
                          "client/broker connection.");
            orv::logError("Ignoring 'broker-password' parameter.");
        }
    }
    if (query.hasQueryItem("ignoreSSLError")) {
        // A page could otherwise switch off every certificate check.
        orv::logWarning("Ignoring 'ignoreSSLError' parameter of a link: certificate errors are ignored only "
                        "by the command line or the settings.");
    }
    if (query.hasQueryItem("global")) {
        setBrokerUserName(getUserName());
        setBrokerPassword(getPassword());
    }
    return target;
}

void createClientProtocolHandler() {
    if (clientProtocolHandler == nullptr) clientProtocolHandler = new ClientProtocolHandler(nullptr);
}

void installClientProtocolHandler(QWebEngineProfile* profile) {
    if (profile == nullptr || clientProtocolHandler == nullptr) return;
    // A profile shared by several views receives the handler once.
    if (profile->urlSchemeHandler(QByteArrayLiteral("vsl")) != clientProtocolHandler)
        profile->installUrlSchemeHandler(QByteArrayLiteral("vsl"), clientProtocolHandler);
    ORV_LOG_TRACE("ClientProtocolHandler installed for 'vsl'");
}
