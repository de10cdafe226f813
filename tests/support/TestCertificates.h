// Certificates made at run time with OpenSSL for the TLS tests.
//
// A test CA, and server certificates of every kind a client must tell apart:
// signed by the CA for the right host, self-signed, expired, and signed for
// another host. Keys are P-256 (fast to make). Files are PEM, written into
// the given directory.
#pragma once

#include <string>
#include <vector>

namespace orv::test {

/// One certificate with its key, as files.
struct CertificateFiles {
    std::string certFile;
    std::string keyFile;
    /// SHA-256 of the certificate's DER form, lower-case hex without separators.
    std::string sha256;
};

/// What a certificate is made for.
struct CertificateSpec {
    std::string commonName = "localhost";
    /// Subject alternative names as OpenSSL writes them: "DNS:localhost", "IP:127.0.0.1".
    std::vector<std::string> altNames = {"DNS:localhost", "IP:127.0.0.1"};
    /// Validity relative to now, in seconds.
    long notBeforeOffset = -3600;
    long notAfterOffset = 30L * 24 * 3600;
    /// Signed by the test CA (else self-signed).
    bool signedByCa = true;
};

/// A test CA in `dir` ("ca.pem", "ca-key.pem") that signs certificates on demand.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& dir);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    /// The CA certificate's file (for a client's trust store).
    const std::string& caFile() const { return ca_.certFile; }

    /// Makes "<name>.pem" and "<name>-key.pem" in the directory. Throws
    /// std::runtime_error when OpenSSL fails.
    CertificateFiles make(const std::string& name, const CertificateSpec& spec);

private:
    std::string dir_;
    CertificateFiles ca_;
    void* caKey_ = nullptr;   // EVP_PKEY*
    void* caCert_ = nullptr;  // X509*
};

}  // namespace orv::test
