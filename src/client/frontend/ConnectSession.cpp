#include "client/frontend/ConnectSession.h"

#include <atomic>
#include <mutex>

#include <QStringList>
#include <QUrlQuery>

#include "client/NativeClient/core/NativeClient.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace {

struct SessionState {
    std::mutex mutex;
    bool connectUrlGiven = false;
    QUrl brokerUrl;
    QUrl serverUrl;
    bool connectedToBroker = false;
    bool credentialsLoaded = false;
    std::string userName;
    std::string password;
    std::string brokerUserName;
    std::string brokerPassword;
    bool ignoreSslErrorLoaded = false;
    bool ignoreSslError = false;
};

SessionState& state() {
    static SessionState* s = new SessionState();  // outlives every thread that reads it
    return *s;
}

// Credentials come from the settings on first use, so the entries are read
// only once the configuration is loaded.
void loadCredentialsLocked(SessionState& s) {
    if (s.credentialsLoaded) return;
    s.userName = orv::configUsername.get();
    s.password = orv::configPassword.get();
    s.brokerUserName = orv::configBrokerUsername.get();
    s.brokerPassword = orv::configBrokerPassword.get();
    s.credentialsLoaded = true;
}

QString decodedHost(const QUrl& url) { return url.host(QUrl::FullyDecoded); }

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
}

const uint64_t LOG_NAV = orv::LOG_SMGNT | orv::LOG_QTGUI;

}  // namespace

bool hasConnectUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().connectUrlGiven;
}

void setHasConnectUrl(bool given) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().connectUrlGiven = given;
}

bool isBrokerMode() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return !state().brokerUrl.isEmpty();
}

bool isBrokerHttps() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return !state().brokerUrl.isEmpty() && state().brokerUrl.scheme() == "https";
}

void setSessionBrokerUrl(const QUrl& url) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().brokerUrl = url;
}

QUrl getBrokerUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().brokerUrl;
}

bool allowBrokerNavigation(const QUrl& url) {
    if (url.isEmpty()) return false;
    const QUrl broker = getBrokerUrl();
    if (broker.isEmpty()) return false;
    const QString brokerHost = decodedHost(broker);
    if (decodedHost(url) != brokerHost) return false;
    const QString page = url.fileName(QUrl::FullyDecoded);
    if (page == "signin.html" || page == "signout.html" || page == "ubo-skylattice.html") return false;
    ORV_LOG_DEBUG_C(LOG_NAV, "Allowing navigation.  Url from broker server: " + brokerHost.toStdString());
    return true;
}

bool isLeostreamStartPage(const QUrl& url) {
    if (!allowBrokerNavigation(url)) return false;
    if (QUrlQuery(url).hasQueryItem("r")) return false;
    const QString path = url.path(QUrl::FullyDecoded);
    return path.isEmpty() || path == "/" || url.fileName(QUrl::FullyDecoded) == "index.pl";
}

bool isLeostreamLogoutPage(const QUrl& url) { return url.path(QUrl::FullyDecoded).contains("logout"); }

std::string getUserName() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    return state().userName;
}

std::string getPassword() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    return state().password;
}

std::string getBrokerUserName() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    return state().brokerUserName;
}

std::string getBrokerPassword() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    return state().brokerPassword;
}

void setUserName(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    state().userName = name;
}

void setPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    state().password = password;
}

void setBrokerUserName(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    state().brokerUserName = name;
}

void setBrokerPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadCredentialsLocked(state());
    state().brokerPassword = password;
}

void setIgnoreSslError(bool ignore) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().ignoreSslError = ignore;
    state().ignoreSslErrorLoaded = true;
}

bool getIgnoreSslError() {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().ignoreSslErrorLoaded) {
        state().ignoreSslError = orv::configIgnoreCertificateError.get();
        state().ignoreSslErrorLoaded = true;
    }
    return state().ignoreSslError;
}

namespace {
std::atomic<BrokerSignInHandler> brokerSignInHandler{nullptr};
}

void setBrokerSignInHandler(BrokerSignInHandler handler) { brokerSignInHandler.store(handler); }

void signIntoBroker(ClientWebView* view, const std::string& user, const std::string& password) {
    ORV_LOG_DEBUG_C(orv::LOG_BROKER, "Signing into broker as '" + user + "'");
    if (BrokerSignInHandler handler = brokerSignInHandler.load()) handler(view, user, password);
}

void resetSessionBroker() {
    ORV_LOG_DEBUG("Resetting current session broker information");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().brokerUserName = orv::configBrokerUsername.get();
    state().brokerPassword = orv::configBrokerPassword.get();
}

bool isConnectedToBroker() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().connectedToBroker;
}

void setConnectedToBroker() {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().connectedToBroker) return;
    ORV_LOG_DEBUG("Connected to broker service");
    state().connectedToBroker = true;
}

void setDisconnectedFromBroker() {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().connectedToBroker) return;
    ORV_LOG_DEBUG_C(orv::LOG_NET, "Disconnected from broker service");
    state().connectedToBroker = false;
}

bool setCurrentServerUrl(const QString& text, QString& errorText) {
    QString candidate = text.trimmed();
    // A bare address ("host", "host:8443/path") means https; a text that
    // names a scheme of its own ("about:blank") keeps it and is judged by it.
    if (!candidate.contains("://")) {
        const int colon = candidate.indexOf(':');
        const bool portFollows = colon >= 0 && colon + 1 < candidate.size() && candidate.at(colon + 1).isDigit();
        if (QUrl(candidate).scheme().isEmpty() || portFollows) candidate.prepend("https://");
    }
    QUrl url(candidate, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && !scheme.isEmpty() && scheme != "http" && scheme != "https") {
        errorText = "Only https and http URLs are supported.";
        return false;
    }
    if (!url.isValid() || url.host().isEmpty()) {
        errorText = "Verify the address is a valid URL.";
        return false;
    }
    if (url.port() < 0) url.setPort(scheme == "https" ? 443 : 80);
    if (url.path().isEmpty()) url.setPath("/");
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().serverUrl = url;
    }
    // The log line leaves out user information and the query.
    ORV_LOG_DEBUG("Setting current server URL " +
                  url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString());
    orv::NativeClient::instance()->setServerUrl(url.toString().toStdString());
    return true;
}

QUrl getServerUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().serverUrl;
}

QString getServerUrlString() {
    const QUrl url = getServerUrl();
    return url.isEmpty() ? QString() : url.toString();
}

bool isFromSignInHost(const QUrl& url) {
    if (url.isEmpty()) return false;
    const QUrl server = getServerUrl();
    if (!server.isEmpty() && url.scheme() == server.scheme() && decodedHost(url) == decodedHost(server) &&
        effectivePort(url) == effectivePort(server))
        return true;
    ORV_LOG_DEBUG_C(orv::LOG_NET, "Rejecting navigation.Url must be from sign - in host : '" +
                                      decodedHost(server).toStdString() + "'");
    return false;
}

void resetServerInformation() {
    std::lock_guard<std::mutex> lock(state().mutex);
    SessionState& s = state();
    s.brokerUrl.clear();
    s.serverUrl.clear();
    s.connectedToBroker = false;
    s.credentialsLoaded = false;
    s.ignoreSslErrorLoaded = false;
}
