#include "common/net/OrvCertificateHandlers.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "support/CapturingLogger.h"
#include "common/config/ClientSettings.h"
#include "common/net/OrvWebSocket.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/WebSocketTestPeer.h"

namespace orv {
namespace {

using test::CertificateFiles;
using test::CertificateSpec;

// One CA and one server certificate of each kind for the whole suite.
struct Certificates {
    test::TempDir dir;
    test::TestCertificateAuthority ca{dir.path()};
    CertificateFiles good, selfSigned, expired, wrongHost;

    Certificates() {
        good = ca.make("good", CertificateSpec{});
        CertificateSpec self;
        self.signedByCa = false;
        selfSigned = ca.make("self", self);
        CertificateSpec old;
        old.notBeforeOffset = -20L * 24 * 3600;
        old.notAfterOffset = -24L * 3600;
        expired = ca.make("expired", old);
        CertificateSpec other;
        other.commonName = "other.example";
        other.altNames = {"DNS:other.example"};
        wrongHost = ca.make("wronghost", other);
    }
};

// The certificates and the client side, without a logger of the test's own.
class TlsBase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (certs == nullptr) certs = new Certificates;
    }
    static void TearDownTestSuite() {
        delete certs;
        certs = nullptr;
    }
    void SetUp() override {
        configIgnoreCertificateError.setValue(false);
        installClientCertificateHandler(clientContextForHost("localhost", certs->ca.caFile()));
    }
    void TearDown() override { configIgnoreCertificateError.setValue(false); }

    // Connects through the context for `host`; true when the handshake and the
    // WebSocket upgrade succeeded and one frame went through.
    bool connects(const test::CertificateFiles& server, const std::string& host, std::string* error = nullptr) {
        return connectsWith(clientContextForHost(host, certs->ca.caFile()), server, host, error);
    }

    // The same through a given context.
    bool connectsWith(Poco::Net::Context::Ptr context, const test::CertificateFiles& server, const std::string& host,
                      std::string* error = nullptr) {
        test::WebSocketTestPeer peer(server.certFile, server.keyFile);
        try {
            OrvWebSocket ws(test::connectSecureWebSocket(host, peer.port(), context).release(), false, false, "tls");
            auto side = peer.accept();
            if (!side) return false;
            ws.sendText("hi", 2);
            return side->receive().payload == "hi";
        } catch (const Poco::Exception& e) {
            if (error) *error = e.displayText();
            return false;
        }
    }

    static std::size_t count(const test::CapturingLogger& log, const std::string& text) {
        std::size_t n = 0;
        for (const auto& l : log.lines()) n += l.text == text;
        return n;
    }

    static Certificates* certs;
};
Certificates* TlsBase::certs = nullptr;

class TlsFixture : public TlsBase {
protected:
    test::CapturingLogger log{"debug"};
};

const char* const kWarning = "Received invalid ssl certificate notification";

TEST_F(TlsFixture, ValidCertificateConnectsWithoutAWord) {
    EXPECT_TRUE(connects(certs->good, "localhost"));
    EXPECT_TRUE(connects(certs->good, "127.0.0.1"));
    EXPECT_EQ(count(log, kWarning), 0u);
    EXPECT_FALSE(log.contains("Refused"));
}

TEST_F(TlsFixture, BadCertificatesAreRefusedWithHostAndReason) {
    struct Case {
        const CertificateFiles* server;
        const char* reasonFragment;
    };
    // The reasons are OpenSSL's own texts for these failures.
    const Case cases[] = {
        {&certs->selfSigned, X509_verify_cert_error_string(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT)},
        {&certs->expired, X509_verify_cert_error_string(X509_V_ERR_CERT_HAS_EXPIRED)},
        {&certs->wrongHost, X509_verify_cert_error_string(X509_V_ERR_HOSTNAME_MISMATCH)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server->certFile);
        log.clear();
        std::string error;
        EXPECT_FALSE(connects(*c.server, "localhost", &error));
        EXPECT_FALSE(error.empty());
        bool named = false;
        for (const auto& l : log.lines()) {
            if (l.tag == "EE" && l.text.rfind("Refused the server certificate of localhost: ", 0) == 0 &&
                l.text.find(c.reasonFragment) != std::string::npos)
                named = true;
        }
        EXPECT_TRUE(named) << log.text();
        EXPECT_EQ(count(log, kWarning), 0u);
    }
}

TEST_F(TlsFixture, WrongHostIsRefusedAlsoForAnAddressOnThisMachine) {
    // POCO skips its own host check for local addresses; ours does not.
    CertificateSpec onlyName;
    onlyName.altNames = {"DNS:localhost"};
    const CertificateFiles nameOnly = certs->ca.make("nameonly", onlyName);
    EXPECT_TRUE(connects(nameOnly, "localhost"));
    EXPECT_FALSE(connects(nameOnly, "127.0.0.1"));
    EXPECT_TRUE(log.contains("Refused the server certificate of 127.0.0.1: "));
}

TEST_F(TlsFixture, IgnoreCertificateErrorAcceptsWithOneWarningOverSeveralConnections) {
    const bool warnedBefore = invalidCertificateWarned.load();
    configIgnoreCertificateError.setValue(true);
    EXPECT_TRUE(connects(certs->selfSigned, "localhost"));
    EXPECT_TRUE(connects(certs->expired, "localhost"));
    EXPECT_TRUE(connects(certs->wrongHost, "localhost"));
    EXPECT_TRUE(connects(certs->selfSigned, "127.0.0.1"));
    EXPECT_EQ(count(log, kWarning), warnedBefore ? 0u : 1u) << log.text();
    EXPECT_TRUE(invalidCertificateWarned.load());
    EXPECT_FALSE(log.contains("Refused"));
    // and the setting is read at each handshake: switched off, refused again
    configIgnoreCertificateError.setValue(false);
    EXPECT_FALSE(connects(certs->selfSigned, "localhost"));
}

TEST_F(TlsFixture, AcceptedFingerprintConnectsForItsHostOnly) {
    CertificateSpec self;
    self.signedByCa = false;
    const CertificateFiles mine = certs->ca.make("accepted-self", self);
    EXPECT_FALSE(connects(mine, "localhost"));
    acceptCertificateForHost("LocalHost", mine.sha256);
    EXPECT_TRUE(isCertificateAcceptedForHost("localhost", mine.sha256));
    EXPECT_TRUE(connects(mine, "localhost"));
    log.clear();
    EXPECT_FALSE(connects(mine, "127.0.0.1")) << "accepted for another host";
    EXPECT_TRUE(log.contains("Refused the server certificate of 127.0.0.1: "));
    // another certificate for the same host is not covered
    EXPECT_FALSE(connects(certs->selfSigned, "localhost"));
}

TEST_F(TlsFixture, AcceptedFingerprintCoversAWrongHostCertificate) {
    CertificateSpec other;
    other.commonName = "elsewhere.example";
    other.altNames = {"DNS:elsewhere.example"};
    const CertificateFiles cert = certs->ca.make("accepted-wronghost", other);
    EXPECT_FALSE(connects(cert, "127.0.0.1"));
    acceptCertificateForHost("127.0.0.1", cert.sha256);
    EXPECT_TRUE(connects(cert, "127.0.0.1"));
}

TEST_F(TlsFixture, CommonUtilsHandlerAcceptsNoMoreThanTheUserAllowed) {
    Poco::Net::SSLManager::InvalidCertificateHandlerPtr handler = new CommonUtilsInvalidCertificateHandler(false);
    Poco::Net::SSLManager::instance().initializeClient(nullptr, handler,
                                                        clientContextForHost("localhost", certs->ca.caFile()));
    const bool warnedBefore = invalidCertificateWarned.load();
    EXPECT_TRUE(connects(certs->good, "localhost"));
    EXPECT_FALSE(connects(certs->selfSigned, "localhost"));
    configIgnoreCertificateError.setValue(true);
    EXPECT_TRUE(connects(certs->selfSigned, "localhost"));
    EXPECT_EQ(invalidCertificateWarned.load(), warnedBefore) << "this handler writes no warning";
    EXPECT_EQ(count(log, kWarning), 0u);
}

// The one warning goes to standard output while no logger exists, and the
// warned flag is set whether or not the line was written.
TEST_F(TlsBase, WarningBeforeTheLoggerExistsAndBelowItsLevel) {
    if (invalidCertificateWarned.load()) GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    configIgnoreCertificateError.setValue(true);
    testing::internal::CaptureStdout();
    const bool first = connects(certs->selfSigned, "localhost");
    const bool second = connects(certs->expired, "localhost");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first && second);
    std::size_t warnings = 0;
    for (std::size_t at = out.find(std::string("WW: ") + kWarning); at != std::string::npos;
         at = out.find(std::string("WW: ") + kWarning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << out;
    EXPECT_TRUE(invalidCertificateWarned.load());
}

TEST_F(TlsBase, AFirstFailureBelowTheWarningLevelStillCountsAsWarned) {
    if (invalidCertificateWarned.load()) GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    configIgnoreCertificateError.setValue(true);
    {
        test::CapturingLogger quiet("error");
        EXPECT_TRUE(connects(certs->selfSigned, "localhost"));
        EXPECT_EQ(count(quiet, kWarning), 0u);
    }
    EXPECT_TRUE(invalidCertificateWarned.load());
    test::CapturingLogger loud("debug");
    EXPECT_TRUE(connects(certs->expired, "localhost"));
    EXPECT_EQ(count(loud, kWarning), 0u) << loud.text();
}

// Each installation replaces the handler the TLS layer calls; installing the
// warning handler again does not make it warn a second time.
TEST_F(TlsFixture, ReinstallingReplacesTheHandlerAndKeepsTheWarnedFlag) {
    if (invalidCertificateWarned.load()) GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    configIgnoreCertificateError.setValue(true);
    Poco::Net::SSLManager::InvalidCertificateHandlerPtr quiet = new CommonUtilsInvalidCertificateHandler(false);
    Poco::Net::SSLManager::instance().initializeClient(nullptr, quiet,
                                                        clientContextForHost("localhost", certs->ca.caFile()));
    EXPECT_TRUE(connects(certs->selfSigned, "localhost"));
    EXPECT_FALSE(invalidCertificateWarned.load()) << "the first handler was still called";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        installClientCertificateHandler(clientContextForHost("localhost", certs->ca.caFile()));
        EXPECT_TRUE(connects(certs->expired, "localhost"));
        EXPECT_TRUE(invalidCertificateWarned.load());
    }
    EXPECT_EQ(count(log, kWarning), 1u) << log.text();
}

// A context that knows no host of its own (as the default client context):
// each handshake is checked against the host it dialled.
TEST_F(TlsFixture, ContextWithoutAHostChecksTheDialledHost) {
    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.loadDefaultCAs = false;
    params.caLocation = certs->ca.caFile();
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    installClientCertificateHandler(context);
    CertificateSpec onlyName;
    onlyName.altNames = {"DNS:localhost"};
    const CertificateFiles nameOnly = certs->ca.make("nameonly-default", onlyName);

    EXPECT_TRUE(connectsWith(context, certs->good, "localhost"));
    EXPECT_TRUE(connectsWith(context, nameOnly, "localhost"));
    EXPECT_FALSE(log.contains("Refused")) << log.text();

    struct Case {
        const CertificateFiles* server;
        const char* host;
        int error;
    };
    const Case refused[] = {
        {&certs->wrongHost, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
        {&nameOnly, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
        {&certs->selfSigned, "localhost", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.server->certFile + " at " + c.host);
        log.clear();
        EXPECT_FALSE(connectsWith(context, *c.server, c.host));
        EXPECT_TRUE(log.contains(std::string("Refused the server certificate of ") + c.host + ": " +
                                 X509_verify_cert_error_string(c.error)))
            << log.text();
    }

    // the user's choices apply as with a context made for the host
    acceptCertificateForHost("localhost", certs->wrongHost.sha256);
    EXPECT_TRUE(connectsWith(context, certs->wrongHost, "localhost"));
    configIgnoreCertificateError.setValue(true);
    EXPECT_TRUE(connectsWith(context, nameOnly, "127.0.0.1"));
}

// A handshake whose hello carries no host name, as a connection made from a
// bare address does: with no host to check, a certificate that chains to a
// trusted CA proves nothing about the peer, so only the user's choice lets it
// through.
class NoHostName : public TlsFixture {
protected:
    // True when the TLS handshake with `server` succeeded; `name` empty sends no host name.
    bool handshakes(Poco::Net::Context::Ptr context, const CertificateFiles& server, const std::string& name = "") {
        test::WebSocketTestPeer peer(server.certFile, server.keyFile);
        const Poco::Net::SocketAddress address("127.0.0.1", peer.port());
        try {
            Poco::Net::SecureStreamSocket socket = name.empty() ? Poco::Net::SecureStreamSocket(address, context)
                                                                : Poco::Net::SecureStreamSocket(address, name, context);
            socket.completeHandshake();
            return true;
        } catch (const Poco::Exception&) {
            return false;
        }
    }

    // A context that knows no host of its own, as the default client context.
    Poco::Net::Context::Ptr hostlessContext() {
        Poco::Net::Context::Params params;
        params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
        params.loadDefaultCAs = false;
        params.caLocation = certs->ca.caFile();
        Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
        installClientCertificateHandler(context);
        return context;
    }
};

TEST_F(NoHostName, CaSignedCertificateForAnotherHostIsRefused) {
    CertificateSpec elsewhere;
    elsewhere.commonName = "elsewhere.example";
    elsewhere.altNames = {"DNS:elsewhere.example"};
    const CertificateFiles cert = certs->ca.make("nohost-elsewhere", elsewhere);
    struct Case {
        const char* what;
        Poco::Net::Context::Ptr context;
    };
    const Case cases[] = {
        {"default context", hostlessContext()},
        {"context made for no host", clientContextForHost("", certs->ca.caFile())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_FALSE(handshakes(c.context, cert));
        EXPECT_FALSE(handshakes(c.context, certs->good)) << "a valid chain alone is no proof of the peer";
        EXPECT_TRUE(log.contains("Refused the server certificate of an unknown host: no host name")) << log.text();
        EXPECT_EQ(count(log, kWarning), 0u);
    }
    // the right host, named, still passes
    EXPECT_TRUE(handshakes(hostlessContext(), certs->good, "localhost"));
    EXPECT_FALSE(handshakes(hostlessContext(), cert, "localhost"));
}

TEST_F(NoHostName, UsersChoiceLetsItThrough) {
    CertificateSpec elsewhere;
    elsewhere.commonName = "choice.example";
    elsewhere.altNames = {"DNS:choice.example"};
    const CertificateFiles cert = certs->ca.make("nohost-choice", elsewhere);
    Poco::Net::Context::Ptr context = hostlessContext();
    ASSERT_FALSE(handshakes(context, cert));

    acceptCertificateForHost("choice.example", cert.sha256);
    EXPECT_TRUE(handshakes(context, cert));
    EXPECT_FALSE(handshakes(context, certs->wrongHost)) << "only the accepted certificate";

    configIgnoreCertificateError.setValue(true);
    EXPECT_TRUE(handshakes(context, certs->wrongHost));
    EXPECT_TRUE(handshakes(context, certs->selfSigned));
}

TEST(CertificateFingerprints, NormalisedForm) {
    EXPECT_EQ(certificateSha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    acceptCertificateForHost("[::1]", "AB:CD:EF");
    EXPECT_TRUE(isCertificateAcceptedForHost("::1", "abcdef"));
    EXPECT_FALSE(isCertificateAcceptedForHost("", "abcdef"));
    EXPECT_FALSE(isCertificateAcceptedForHost("::1", ""));
    // with no host known, a fingerprint the user accepted for any host counts
    EXPECT_TRUE(decideInvalidCertificate("", "abcdef", "reason"));
    EXPECT_FALSE(decideInvalidCertificate("", "abcdee", "reason"));
}

}  // namespace
}  // namespace orv
