#include "support/TestCertificates.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orv::test {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

PkeyPtr makeKey() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509Ptr makeCert(EVP_PKEY* key, const std::string& cn, const std::vector<std::string>& altNames, long notBefore,
                 long notAfter, bool isCa, X509* issuer, EVP_PKEY* issuerKey) {
    static long serial = 1000;
    X509Ptr cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orv Test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    std::string sans;
    for (const std::string& n : altNames) sans += (sans.empty() ? "" : ",") + n;
    if (!sans.empty()) addExtension(cert.get(), signer, NID_subject_alt_name, sans);
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

void writeFiles(X509* cert, EVP_PKEY* key, CertificateFiles& files) {
    FILE* f = std::fopen(files.certFile.c_str(), "w");
    check(f != nullptr, "open certificate file");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(files.keyFile.c_str(), "w");
    check(f != nullptr, "open key file");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    check(X509_digest(cert, EVP_sha256(), md, &len) == 1, "X509_digest");
    static const char hex[] = "0123456789abcdef";
    files.sha256.clear();
    for (unsigned int i = 0; i < len; ++i) {
        files.sha256 += hex[md[i] >> 4];
        files.sha256 += hex[md[i] & 15];
    }
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& dir) : dir_(dir) {
    PkeyPtr key = makeKey();
    X509Ptr cert = makeCert(key.get(), "Orv Test CA", {}, -7200, 60L * 24 * 3600, true, nullptr, nullptr);
    ca_.certFile = dir_ + "/ca.pem";
    ca_.keyFile = dir_ + "/ca-key.pem";
    writeFiles(cert.get(), key.get(), ca_);
    caKey_ = key.release();
    caCert_ = cert.release();
}

TestCertificateAuthority::~TestCertificateAuthority() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(caKey_));
    X509_free(static_cast<X509*>(caCert_));
}

CertificateFiles TestCertificateAuthority::make(const std::string& name, const CertificateSpec& spec) {
    PkeyPtr key = makeKey();
    X509* issuer = spec.signedByCa ? static_cast<X509*>(caCert_) : nullptr;
    EVP_PKEY* issuerKey = spec.signedByCa ? static_cast<EVP_PKEY*>(caKey_) : nullptr;
    X509Ptr cert = makeCert(key.get(), spec.commonName, spec.altNames, spec.notBeforeOffset, spec.notAfterOffset,
                            false, issuer, issuerKey);
    CertificateFiles files;
    files.certFile = dir_ + "/" + name + ".pem";
    files.keyFile = dir_ + "/" + name + "-key.pem";
    writeFiles(cert.get(), key.get(), files);
    return files;
}

}  // namespace orv::test
