#include "client/NativeClient/server/ServerConnection.h"

#include <atomic>
#include <sstream>

#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include "client/NativeClient/core/JsBridge.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvCertificateHandlers.h"
#include "common/system/OrvNetUtils.h"

namespace orv {

namespace {

// True until the first session of the process has been made.
std::atomic<bool> firstSessionPending{true};

std::mutex sessionIdMutex;
std::string serverSessionId;

// The client side's certificate handler, installed once for the process: it
// is the same decision for every record, and replacing it while another
// connection is in its handshake would race with that handshake.
std::mutex handlerMutex;
bool handlerInstalled = false;

void installHandlerOnce() {
    std::lock_guard<std::mutex> lock(handlerMutex);
    if (handlerInstalled) return;
    installClientCertificateHandler(Poco::Net::SSLManager::instance().defaultClientContext());
    handlerInstalled = true;
}

// "/a/b" with each segment percent-encoded; empty, "." and ".." segments dropped.
std::string encodePrefix(const std::string& prefix) {
    std::string out;
    std::istringstream in(prefix);
    std::string segment;
    while (std::getline(in, segment, '/')) {
        if (segment.empty() || segment == "." || segment == "..") continue;
        out += "/" + encodePathSegment(segment);
    }
    return out;
}

}  // namespace

ServerConnection::ServerConnection(const std::string& host, bool secure, int port, const std::string& pathPrefix,
                                   const std::string& caLocation)
    : host_(host), secure_(secure), port_(port), pathPrefix_(pathPrefix), caLocation_(caLocation) {
    if (!secure_) return;
    ORV_LOG_DEBUG("Initializing ssl session");
    installHandlerOnce();
}

std::unique_ptr<ServerConnection> ServerConnection::fromServerUrl(const std::string& serverUrl,
                                                                  const std::string& pathPrefix,
                                                                  const std::string& caLocation) {
    try {
        const Poco::URI uri(serverUrl);
        const std::string scheme = Poco::toLower(uri.getScheme());
        if ((scheme == "https" || scheme == "http") && !uri.getHost().empty())
            return std::make_unique<ServerConnection>(uri.getHost(), scheme == "https", uri.getPort(), pathPrefix,
                                                      caLocation);
    } catch (const Poco::SyntaxException&) {
    }
    logError("Server address is not an http or https URL with a host");
    return nullptr;
}

ServerConnection::~ServerConnection() = default;

std::unique_ptr<Poco::Net::HTTPClientSession> ServerConnection::createSession() {
    const bool first = firstSessionPending.load();
    const std::string where = "server '" + host_ + "' at port " + std::to_string(port_);
    try {
        if (port_ < 1 || port_ > 65535) throw Poco::InvalidArgumentException("port out of range");
        std::unique_ptr<Poco::Net::HTTPClientSession> session;
        if (!secure_) {
            if (first) ORV_LOG_DEBUG_C(LOG_SMGNT, "Connecting to " + where);
            session = std::make_unique<Poco::Net::HTTPClientSession>(host_, static_cast<Poco::UInt16>(port_));
        } else {
            Poco::Net::Context::Ptr context = clientContextForHost(host_, caLocation_);
            {
                std::lock_guard<std::mutex> lock(contextMutex_);
                context_ = context;
            }
            if (first) ORV_LOG_DEBUG_C(LOG_SMGNT, "Connecting securely to " + where);
            session = std::make_unique<Poco::Net::HTTPSClientSession>(host_, static_cast<Poco::UInt16>(port_), context);
        }
        if (first) ORV_LOG_DEBUG_C(LOG_NET, "Connected to " + where);
        firstSessionPending = false;
        return session;
    } catch (...) {
        logCritical(std::string(secure_ ? "Can't connect securely to " : "Can't connect to ") + where);
        return nullptr;
    }
}

std::string ServerConnection::scheme() const { return secure_ ? "https://" : "http://"; }

std::string ServerConnection::urlHost() const { return addIPv6Brackets(host_); }

std::string ServerConnection::origin() const {
    std::string text = scheme() + urlHost();
    if (port_ != (secure_ ? 443 : 80)) text += ":" + std::to_string(port_);
    return text;
}

std::string ServerConnection::urlBase() const { return scheme() + urlHost() + encodePrefix(pathPrefix_); }

Poco::Net::Context::Ptr ServerConnection::context() const {
    std::lock_guard<std::mutex> lock(contextMutex_);
    return context_;
}

void setServerSessionId(const std::string& value) {
    std::lock_guard<std::mutex> lock(sessionIdMutex);
    serverSessionId = value;
}

std::string getServerSessionId() {
    std::lock_guard<std::mutex> lock(sessionIdMutex);
    return serverSessionId;
}

void resetFirstSessionPending() { firstSessionPending = true; }

}  // namespace orv
