#include "common/net/OrvTlsFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <Poco/Path.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigFilePathValue.h"
#include "common/system/OrvFileCheck.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvTlsSettings.h"

namespace orv {

std::atomic<bool> defaultErrorFilesInstalled{false};
std::atomic<bool> sslAccessDisabled{false};
std::atomic<bool> sslDefaultFilesInUse{false};

namespace {

const char* const kErrorKeyName = "defaultErrorKey.pem";
const char* const kErrorCertName = "defaultErrorCert.pem";

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string joinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string confDirectory() {
    const std::string dir = getConfPath();
    return isAbsolute(dir) ? dir : std::string();
}

// A self-signed certificate for the key, valid for ten years from now.
X509Ptr makeSelfSignedCertificate(EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    if (!cert) return nullptr;
    X509_set_version(cert.get(), 2);
    unsigned char serial[9];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Ubo Skylattice Client"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("default error certificate"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& ext : {std::pair<int, const char*>{NID_basic_constraints, "critical,CA:FALSE"},
                            {NID_subject_key_identifier, "hash"},
                            {NID_authority_key_identifier, "keyid:always"}}) {
        X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, ext.first, ext.second);
        if (e == nullptr) return nullptr;
        X509_add_ext(cert.get(), e, -1);
        X509_EXTENSION_free(e);
    }
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

PkeyPtr readKey(const std::string& path) {
    FilePtr file(safeFopen(path, OPEN_READ, false));
    if (!file) return nullptr;
    return PkeyPtr(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

void critical(const std::string& text) { ORV_LOG_CRITICAL_C(LOG_SSL, text); }

// Writes one default error file; a file that could not be written whole is removed,
// so that a later start makes it again instead of finding a broken key or certificate.
template <typename Write>
bool writeErrorFile(const std::string& path, bool ready, Write write) {
    FilePtr file(ready ? safeFopen(path, OPEN_WRITE, false) : nullptr);
    if (!file) return false;
    const bool written = write(file.get()) && std::fflush(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

// The checks of one default error file before it is (re)written: false after
// the critical line when it is there but cannot be used.
bool checkErrorFile(const std::string& path, bool& present) {
    bool exists = false;
    present = isFileReadable(path, exists);
    if (!present && exists) {
        critical("Can't access '" + path + "'.  Disabling openssl/https acccess");
        sslAccessDisabled = true;
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> sslFileSearchDirs() {
    std::vector<std::string> dirs;
    const std::string conf = confDirectory();
    if (!conf.empty()) dirs.push_back(conf);
    dirs.push_back("/etc");
    return dirs;
}

bool isFileReadable(const std::string& path, bool& exists) {
    exists = false;
    if (checkFileAttributes(path, IS_EXISTING) != CHECK_OK) return false;
    exists = true;
    if (checkFileAttributes(path, IS_READABLE) != CHECK_OK) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) != 0) return false;
    exists = false;
    return true;
}

bool findFileInSearchDirs(std::string& path) {
    bool exists = false;
    if (isAbsolute(path)) return isFileReadable(path, exists);
    const std::string name = Poco::Path(path).getFileName();
    std::vector<std::string> candidates;
    if (name != path) {
        const std::string conf = confDirectory();
        if (!conf.empty()) candidates.push_back(joinPath(conf, path));
    } else {
        for (const std::string& dir : sslFileSearchDirs()) candidates.push_back(joinPath(dir, name));
    }
    for (const std::string& candidate : candidates) {
        if (isFileReadable(candidate, exists)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

bool installDefaultErrorFiles() {
    const std::string conf = confDirectory();
    const std::string keyPath = joinPath(conf.empty() ? "(no configuration directory)" : conf, kErrorKeyName);
    const std::string certPath = joinPath(conf.empty() ? "(no configuration directory)" : conf, kErrorCertName);
    if (conf.empty()) {
        critical("Can't write to '" + keyPath + "'.  Disabling openssl/https acccess");
        sslAccessDisabled = true;
        return false;
    }
    bool keyPresent = false;
    if (!checkErrorFile(keyPath, keyPresent)) return false;
    PkeyPtr key;
    if (!keyPresent) {
        key.reset(EVP_RSA_gen(2048));
        if (!writeErrorFile(keyPath, key != nullptr, [&key](FILE* file) {
                return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
            })) {
            critical("Can't write to '" + keyPath + "'.  Disabling openssl/https acccess");
            sslAccessDisabled = true;
            return false;
        }
    }
    bool certPresent = false;
    if (!checkErrorFile(certPath, certPresent)) return false;
    // A new key needs its own certificate; an old certificate would not match it.
    if (!certPresent || key) {
        if (!key) key = readKey(keyPath);
        X509Ptr cert = key ? makeSelfSignedCertificate(key.get()) : nullptr;
        if (!writeErrorFile(certPath, cert != nullptr,
                            [&cert](FILE* file) { return PEM_write_X509(file, cert.get()) == 1; })) {
            critical("Can't write to '" + certPath + "'.  Disabling openssl/https acccess");
            sslAccessDisabled = true;
            return false;
        }
    }
    if (!defaultErrorFilesInstalled.exchange(true)) {
        ORV_LOG_ERROR_C(LOG_SSL, "Installing error private key at " + keyPath);
        ORV_LOG_ERROR_C(LOG_SSL, "Installing error certificate at " + certPath);
    }
    return true;
}

bool resolveSslFileEntry(ConfigFilePathValue& entry, bool& usedDefault, const std::string& label) {
    if (defaultErrorFilesInstalled) return true;
    entry.firstUse();
    const std::string& key = entry.getKey();
    if (!entry.isConfigured()) {
        ORV_LOG_NOTICE_C(LOG_SSL, key + " not defined in config file, using default");
        usedDefault = true;
    }
    const std::string value = entry.getValueString();
    // Bare as configured: the entry itself resolves the name against its base
    // directory, the search looks further.
    const std::string configured = entry.toString();
    const bool bare = !configured.empty() && Poco::Path(configured).getFileName() == configured;
    std::string found;
    bool exists = false;
    if (isAbsolute(value) && isFileReadable(value, exists)) {
        found = value;
    } else if (exists) {
        sslErrorText.set("File " + value + " is not readable, or others can write it.");
    } else {
        std::string candidate = bare ? configured : value;
        if (candidate != value && findFileInSearchDirs(candidate)) {
            ORV_LOG_DEBUG_C(LOG_SSL, key + " found at '" + candidate + "'");
            found = candidate;
        } else {
            critical(key + " not found (" + value + ")");
            sslErrorText.set("File " + value + " not found.");
        }
    }
    if (found.empty()) {
        sslDefaultFilesInUse = true;
        if (!installDefaultErrorFiles()) return false;
        if (bare) entry.setKeepStored(true);
        return true;
    }
    if (found != entry.getValueString()) {
        ORV_LOG_NOTICE_C(LOG_SSL, "Setting " + label + " file path (" + key + ") to " + found);
        entry.setValue(found);
    } else {
        ORV_LOG_DEBUG_C(LOG_SSL, "Configured " + label + " file path (" + key + ") = " + found);
    }
    entry.storeToConfiguration();
    if (bare) entry.setKeepStored(true);
    return true;
}

}  // namespace orv
