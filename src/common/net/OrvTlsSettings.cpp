#include "common/net/OrvTlsSettings.h"

#include <exception>

#include <openssl/crypto.h>

#include <Poco/Exception.h>
#include <Poco/String.h>

#include "common/config/ClientConfig.h"
#include "common/config/ConfigEntry.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"

namespace orv {

namespace {

const std::list<std::string> anyText;

ConfigStringValue* text(const char* key, const char* defaultText, int flags) {
    return new ConfigStringValue(key, defaultText, anyText, flags, LOG_SSL);
}

ConfigStringValue* password(const char* key, const char* defaultText, int flags) {
    return new ConfigPasswordValue(key, defaultText, flags, LOG_SSL);
}

bool traceOn() {
    OrvLogger* logger = processLogger();
    return logger != nullptr && logger->level() > 8;
}

bool isPassphraseKey(const std::string& key) {
    return key == "openSSL.server.privateKeyPassphraseHandler.options.password" ||
           key == "openSSL.server.privateKeyPassphraseHandler.name" ||
           key == "openSSL.client.privateKeyPassphraseHandler.options.password" ||
           key == "openSSL.client.privateKeyPassphraseHandler.name";
}

// An entry for a key that no part of the client registered; kept for the
// process in a list that is never destroyed.
ConfigEntry* makeCopyEntry(const std::string& key) {
    static std::vector<ConfigEntry*>* made = new std::vector<ConfigEntry*>;
    ConfigEntry* entry =
        isPassphraseKey(key)
            ? static_cast<ConfigEntry*>(new ConfigPasswordValue(key, "", CONFIG_FLAG_CARRIED_1, LOG_SSL))
            : new ConfigStringValue(key, "", anyText, CONFIG_FLAG_CARRIED_1, LOG_SSL);
    made->push_back(entry);
    return entry;
}

// POCO would install its accept-everything handler for the whole process
// when the client configuration names it; certificate errors are the
// certificate handlers' decision (Client.IgnoreCertificateError).
void refuseAcceptAllHandler() {
    ClientConfig* config = ClientConfig::instance();
    if (config == nullptr) return;
    const std::string key = "openSSL.client.invalidCertificateHandler.name";
    if (Poco::icompare(config->getString(key, ""), "AcceptCertificateHandler") != 0) return;
    config->setString(key, "RejectCertificateHandler");
    ORV_LOG_WARNING_C(LOG_SSL, key + ": AcceptCertificateHandler is not used; set Client.IgnoreCertificateError "
                                     "to accept invalid certificates");
}

}  // namespace

// Built before main in this order; never destroyed, so a TLS set-up that
// runs late in the process still reads live entries.
const std::vector<ConfigStringValue*>& sslConfigEntries = *new std::vector<ConfigStringValue*>{
    text("openSSL.client.verificationMode", "relaxed",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.verificationMode", "none",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.verificationDepth", "9",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.loadDefaultCAFile", "true",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.cipherList", "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH:!RC4:!aNULL:!SSLv3:!EDH:+AES256:+RSA",
         CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.preferServerCiphers", "true",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    // No built-in pass phrase: an encrypted key file needs the one its owner set.
    password("openSSL.server.privateKeyPassphraseHandler.options.password", "",
             CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_CARRIED_1),
    password("openSSL.server.privateKeyPassphraseHandler.name", "KeyFileHandler",
             CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_CARRIED_1),
    text("openSSL.server.cacheSessions", "false", CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.extendedVerification", "false",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.requireTLSv1_0", "false",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.requireTLSv1_1", "false",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.server.requireTLSv1_2", "true",
         CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
    text("openSSL.fips", "false", CONFIG_FLAG_CARRIED_100 | CONFIG_FLAG_GUEST_SHADOW | CONFIG_FLAG_EXPOSED),
};

const std::vector<std::string>& sslClientCopyKeys = *new std::vector<std::string>{
    "openSSL.client.privateKeyFile",
    "openSSL.client.certificateFile",
    "openSSL.client.verificationMode",
    "openSSL.client.verificationDepth",
    "openSSL.client.loadDefaultCAFile",
    "openSSL.client.cipherList",
    "openSSL.client.privateKeyPassphraseHandler.name",
    "openSSL.client.privateKeyPassphraseHandler.options.password",
    "openSSL.client.invalidCertificateHandler.name",
    "openSSL.client.requireTLSv1_0",
    "openSSL.client.requireTLSv1_1",
    "openSSL.client.requireTLSv1_2",
};

ConfigConfPathValue& sslClientPrivateKeyFile =
    *new ConfigConfPathValue("openSSL.client.privateKeyFile", "defaultKey.pem",
                             CONFIG_FLAG_NO_COMMENT | CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_EXPOSED, LOG_SSL);
ConfigConfPathValue& sslClientCertificateFile =
    *new ConfigConfPathValue("openSSL.client.certificateFile", "defaultCert.pem",
                             CONFIG_FLAG_NO_COMMENT | CONFIG_FLAG_ALWAYS_WRITE | CONFIG_FLAG_EXPOSED, LOG_SSL);

SharedText sslErrorText;

bool setupSSLConfiguration(ClientConfig*) {
    try {
        if (traceOn()) logTrace("SSL config settings: ");
        for (ConfigStringValue* entry : sslConfigEntries) {
            entry->firstUse();
            if (entry->isConfigured()) continue;
            if (traceOn()) logTrace("  Use default " + entry->getKey());
            entry->storeToConfiguration();
        }
        for (const std::string& clientKey : sslClientCopyKeys) {
            std::string serverKey = clientKey;
            const std::size_t at = serverKey.find(".client.");
            if (at != std::string::npos) serverKey.replace(at, 8, ".server.");
            ConfigEntry* server = findConfigEntry(serverKey);
            ConfigEntry* client = findConfigEntry(clientKey);
            if (server == nullptr) {
                server = makeCopyEntry(serverKey);
                // Its text is then the value the configuration holds for the key.
                if (auto* textEntry = dynamic_cast<ConfigStringValue*>(server)) textEntry->load();
            }
            if (client == nullptr) client = makeCopyEntry(clientKey);
            if (!server->isConfigured() || client->isConfigured()) continue;
            client->setFromString(server->getValueString());
            client->storeToConfiguration();
            if (traceOn()) logTrace("  Copy " + serverKey + " to " + clientKey);
        }
        refuseAcceptAllHandler();
        logInfo(OpenSSL_version(OPENSSL_VERSION));
        return true;
    } catch (const Poco::Exception& e) {
        logError(std::string("Error setting up SSL, ") + e.what());
    } catch (const std::exception& e) {
        logError(std::string("Error setting up SSL, ") + e.what());
    } catch (...) {
        logError("Error setting up SSL, unknown exception received");
    }
    return false;
}

}  // namespace orv
