#include "common/net/OrvCertificateHandlers.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/String.h>

#include "common/config/ClientConfig.h"
#include "common/config/ClientSettings.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

std::atomic<bool> invalidCertificateWarned{false};

namespace {

// Reaches POCO's own verification callback, which hands failures to the
// installed invalid-certificate handler.
class SslManagerCallback : public Poco::Net::SSLManager {
public:
    static int verifyClient(int ok, X509_STORE_CTX* store) { return verifyClientCallback(ok, store); }
};

// The host and the server's own certificate of the handshake whose failure
// the handler is deciding; set around POCO's callback on the handshake's thread.
struct HandshakeInfo {
    std::string host;
    X509* leaf = nullptr;
};
thread_local const HandshakeInfo* currentHandshake = nullptr;

struct ContextRegistry {
    std::mutex mutex;
    // (host, CA location) -> context, kept for the process.
    std::map<std::pair<std::string, std::string>, Poco::Net::Context::Ptr> byHost;
    // SSL_CTX of a context made for a host -> that host.
    std::map<const SSL_CTX*, std::string> hostOf;
};

ContextRegistry& contexts() {
    static ContextRegistry* registry = new ContextRegistry;  // never destroyed: handshakes may run at exit
    return *registry;
}

struct AcceptedRecord {
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> entries;  // (lower-case host, lower-case hex)
};

AcceptedRecord& accepted() {
    static AcceptedRecord* record = new AcceptedRecord;
    return *record;
}

std::string normaliseFingerprint(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        out += static_cast<char>(Poco::Ascii::toLower(c));
    }
    return out;
}

std::string normaliseHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return Poco::toLower(host);
}

std::string derOf(const X509* cert) {
    if (cert == nullptr) return std::string();
    unsigned char* der = nullptr;
    const int n = i2d_X509(const_cast<X509*>(cert), &der);
    if (n <= 0) return std::string();
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

SSL* sslOf(X509_STORE_CTX* store) {
    return static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
}

// The host a handshake is for: the one its context was made for, else the
// name the client sent in its hello (POCO sends the dialled host there).
std::string handshakeHost(SSL* ssl, bool* fromContext = nullptr) {
    if (fromContext != nullptr) *fromContext = false;
    if (ssl == nullptr) return std::string();
    {
        ContextRegistry& registry = contexts();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.hostOf.find(SSL_get_SSL_CTX(ssl));
        if (it != registry.hostOf.end()) {
            if (fromContext != nullptr) *fromContext = true;
            return it->second;
        }
    }
    const char* sent = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    return sent != nullptr ? normaliseHost(sent) : std::string();
}

// Makes OpenSSL check that the certificate names `host`, so that a mismatch
// reaches the handler like every other failure.
void checkHostIn(X509_VERIFY_PARAM* param, const std::string& host) {
    Poco::Net::IPAddress ip;
    if (Poco::Net::IPAddress::tryParse(host, ip)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
}

// Chain verification with the host of the handshake checked in the same pass.
// With no host to check (no name in the hello, or a context made for none), a
// chain that verifies proves nothing about the peer: the certificate is then
// handed to the handler as failing, so that only the user's choice accepts it.
int verifyChainWithHost(X509_STORE_CTX* store, void*) {
    bool fromContext = false;
    const std::string host = handshakeHost(sslOf(store), &fromContext);
    if (!host.empty()) {
        if (!fromContext) checkHostIn(X509_STORE_CTX_get0_param(store), host);
        return X509_verify_cert(store);
    }
    const int ok = X509_verify_cert(store);
    if (ok <= 0) return ok;
    X509_STORE_CTX_verify_cb callback = X509_STORE_CTX_get_verify_cb(store);
    if (callback == nullptr) return 0;
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    X509_STORE_CTX_set_error_depth(store, 0);
    X509_STORE_CTX_set_current_cert(store, X509_STORE_CTX_get0_cert(store));
    return callback(0, store);
}

int verifyWithHost(int ok, X509_STORE_CTX* store) {
    if (ok) return SslManagerCallback::verifyClient(ok, store);
    HandshakeInfo info;
    info.leaf = X509_STORE_CTX_get0_cert(store);
    info.host = handshakeHost(sslOf(store));
    const HandshakeInfo* previous = currentHandshake;
    currentHandshake = &info;
    int result = 0;
    try {
        result = SslManagerCallback::verifyClient(ok, store);
    } catch (...) {
        result = 0;  // never let an exception cross OpenSSL's C frames
    }
    currentHandshake = previous;
    return result;
}

// Host, fingerprint and reason of one failing certificate, then the decision.
bool decide(const Poco::Net::VerificationErrorArgs& args) {
    std::string host;
    std::string der;
    if (currentHandshake != nullptr) {
        host = currentHandshake->host;
        der = derOf(currentHandshake->leaf);
    }
    if (der.empty()) der = derOf(args.certificate().certificate());
    std::string reason = args.errorMessage();
    if (host.empty() && args.errorNumber() == X509_V_ERR_HOSTNAME_MISMATCH)
        reason = "no host name to check the certificate against";
    if (args.errorDepth() > 0) reason += " (certificate " + std::to_string(args.errorDepth()) + " of the chain)";
    return decideInvalidCertificate(host, certificateSha256(der), reason);
}

void applyConfiguredClientOptions(Poco::Net::Context& context) {
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return;
    if (config->getString("openSSL.client.requireTLSv1_2", "true") == "true")
        context.requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
}

}  // namespace

std::string certificateSha256(const std::string& der) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(der.data(), der.size(), md, &len, EVP_sha256(), nullptr) != 1) return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

void acceptCertificateForHost(const std::string& host, const std::string& sha256) {
    AcceptedRecord& record = accepted();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.entries.emplace(normaliseHost(host), normaliseFingerprint(sha256));
}

bool isCertificateAcceptedForHost(const std::string& host, const std::string& sha256) {
    if (host.empty() || sha256.empty()) return false;
    AcceptedRecord& record = accepted();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.entries.count({normaliseHost(host), normaliseFingerprint(sha256)}) != 0;
}

bool isCertificateAcceptedForAnyHost(const std::string& sha256) {
    if (sha256.empty()) return false;
    const std::string fingerprint = normaliseFingerprint(sha256);
    AcceptedRecord& record = accepted();
    std::lock_guard<std::mutex> lock(record.mutex);
    for (const auto& entry : record.entries) {
        if (entry.second == fingerprint) return true;
    }
    return false;
}

bool decideInvalidCertificate(const std::string& host, const std::string& sha256, const std::string& reason) {
    if (configIgnoreCertificateError.get()) return true;
    if (host.empty() ? isCertificateAcceptedForAnyHost(sha256) : isCertificateAcceptedForHost(host, sha256))
        return true;
    ORV_LOG_ERROR_C(LOG_SSL, "Refused the server certificate of " + (host.empty() ? std::string("an unknown host") : host) +
                                 ": " + reason);
    return false;
}

Poco::Net::Context::Ptr clientContextForHost(const std::string& hostText, const std::string& caLocation) {
    const std::string host = normaliseHost(hostText);
    ContextRegistry& registry = contexts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.byHost.find({host, caLocation});
    if (found != registry.byHost.end()) return found->second;

    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.loadDefaultCAs = true;
    params.caLocation = caLocation;
    if (ClientConfig* config = ClientConfig::instance())
        params.cipherList = config->getString("openSSL.client.cipherList", params.cipherList);
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    applyConfiguredClientOptions(*context);
    // The host is checked by OpenSSL during the chain verification, so that a
    // mismatch reaches the handler like every other failure (POCO's own check
    // skips local hosts and cannot be overridden by the user's choice).
    context->enableExtendedCertificateVerification(false);
    SSL_CTX* ctx = context->sslContext();
    checkHostIn(SSL_CTX_get0_param(ctx), host);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyWithHost);
    SSL_CTX_set_cert_verify_callback(ctx, verifyChainWithHost, nullptr);
    registry.hostOf[ctx] = host;
    registry.byHost[{host, caLocation}] = context;
    return context;
}

void hardenClientContext(Poco::Net::Context::Ptr context) {
    if (context.isNull()) return;
    SSL_CTX* ctx = context->sslContext();
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyWithHost);
    // The host is checked during the chain verification (see
    // verifyChainWithHost): POCO's own later check would skip local hosts and
    // refuse a mismatch that the user allowed.
    SSL_CTX_set_cert_verify_callback(ctx, verifyChainWithHost, nullptr);
    context->enableExtendedCertificateVerification(false);
}

void installClientCertificateHandler(Poco::Net::Context::Ptr context) {
    Poco::Net::SSLManager& manager = Poco::Net::SSLManager::instance();
    if (context.isNull()) context = manager.defaultClientContext();
    hardenClientContext(context);
    Poco::Net::SSLManager::InvalidCertificateHandlerPtr handler = new MyInvalidCertificateHandler(false);
    manager.initializeClient(nullptr, handler, context);
}

CommonUtilsInvalidCertificateHandler::CommonUtilsInvalidCertificateHandler(bool handleErrorsOnServerSide)
    : Poco::Net::InvalidCertificateHandler(handleErrorsOnServerSide) {}

CommonUtilsInvalidCertificateHandler::~CommonUtilsInvalidCertificateHandler() = default;

void CommonUtilsInvalidCertificateHandler::onInvalidCertificate(const void*, Poco::Net::VerificationErrorArgs& args) {
    if (decide(args)) args.setIgnoreError(true);
}

}  // namespace orv

MyInvalidCertificateHandler::MyInvalidCertificateHandler(bool handleErrorsOnServerSide)
    : Poco::Net::InvalidCertificateHandler(handleErrorsOnServerSide) {}

MyInvalidCertificateHandler::~MyInvalidCertificateHandler() = default;

void MyInvalidCertificateHandler::onInvalidCertificate(const void*, Poco::Net::VerificationErrorArgs& args) {
    if (!orv::decide(args)) return;
    if (!orv::invalidCertificateWarned.exchange(true)) orv::logWarning("Received invalid ssl certificate notification");
    args.setIgnoreError(true);
}
