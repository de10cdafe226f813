// Server certificate checks of the client's TLS connections.
//
// Client connections verify the server's certificate chain against the
// system's CA store and check that the certificate names the host that was
// dialled. A certificate that fails is accepted only when the user said so:
// the setting `Client.IgnoreCertificateError` is true, or the user accepted
// that very certificate for that host in the browser view ("Proceed Anyway"),
// which records it with acceptCertificateForHost. Anything else fails the
// handshake with an error line that names the host and the reason.
//
// POCO calls the invalid-certificate handler installed process-wide in its
// SSLManager; contexts made by clientContextForHost tell the handler which
// host a handshake is for and hand it the server's own certificate.
//
// Threading: handshakes run on their callers' threads and may call the
// handlers at the same time; the accepted-certificate record is locked, the
// warned flag atomic, the per-host context cache locked.
#pragma once

#include <atomic>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/InvalidCertificateHandler.h>
#include <Poco/Net/VerificationErrorArgs.h>

/// The handler the server connection and the page fetcher install for the
/// client side. Accepts a failing certificate only when the user allowed it
/// (see above) and then writes "Received invalid ssl certificate notification"
/// once per process; a refused certificate gets an error line.
class MyInvalidCertificateHandler : public Poco::Net::InvalidCertificateHandler {
public:
    /// `handleErrorsOnServerSide` false: takes the client side's errors.
    explicit MyInvalidCertificateHandler(bool handleErrorsOnServerSide);
    ~MyInvalidCertificateHandler() override;

    /// Called by the TLS layer for each failing certificate; sets the
    /// ignore-error flag of `args` when the certificate is to be accepted.
    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& args) override;
};

namespace orv {

/// The same decision as MyInvalidCertificateHandler, without the warning, for
/// the system-services routines. It never accepts more than the user allowed.
class CommonUtilsInvalidCertificateHandler : public Poco::Net::InvalidCertificateHandler {
public:
    explicit CommonUtilsInvalidCertificateHandler(bool handleErrorsOnServerSide);
    ~CommonUtilsInvalidCertificateHandler() override;

    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& args) override;
};

/// Set once the first accepted invalid certificate was announced; never cleared.
extern std::atomic<bool> invalidCertificateWarned;

/// SHA-256 of a certificate's DER form, lower-case hex without separators.
std::string certificateSha256(const std::string& der);

/// Records that the user accepted the certificate with this SHA-256
/// fingerprint (hex, any case, ":" separators allowed) for this host. The
/// record lasts for the process. Any thread.
void acceptCertificateForHost(const std::string& host, const std::string& sha256);

/// Whether the user accepted this certificate for this host (host compared
/// without regard to case).
bool isCertificateAcceptedForHost(const std::string& host, const std::string& sha256);

/// Whether the user accepted this certificate for some host.
bool isCertificateAcceptedForAnyHost(const std::string& sha256);

/// The decision both handlers make, for one failing certificate: true to
/// accept. `host` is empty when the handshake's host is not known (then only
/// `Client.IgnoreCertificateError` or a certificate the user accepted for
/// some host can accept). Writes the error line of a refusal.
bool decideInvalidCertificate(const std::string& host, const std::string& sha256, const std::string& reason);

/// The client context for connections to `host` (a name or an IP address):
/// chain verification against the system's CA store (and `caLocation`, a PEM
/// file or directory, when given), the host checked against the certificate's
/// names, failures routed to the installed handler with the host and the
/// server's own certificate. One context per host and CA location, made on
/// first use and kept for the process. POCO's failures reach the caller.
Poco::Net::Context::Ptr clientContextForHost(const std::string& host, const std::string& caLocation = "");

/// Makes an existing client context verify the server's chain against the
/// system's CA store and route failures with the server's own certificate,
/// whatever its configured verification mode. Used for the default context,
/// which knows no host of its own: each handshake's certificate is checked
/// against the host name the connection sent in its hello, and a mismatch is
/// decided like every other failure. A handshake that sends no host name
/// fails like a mismatch, whatever its chain (the same for a context made
/// for an empty host).
void hardenClientContext(Poco::Net::Context::Ptr context);

/// Installs a new MyInvalidCertificateHandler for the client side of the
/// process with `context` (hardened first) as the default client context.
void installClientCertificateHandler(Poco::Net::Context::Ptr context);

}  // namespace orv
