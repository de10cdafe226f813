#include "common/net/OrvTlsSettings.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <Poco/Exception.h>
#include <Poco/Util/MapConfiguration.h>

#include "support/CapturingLogger.h"
#include "common/config/ClientConfig.h"
#include "support/ConfigTestLayers.h"
#include "common/core/OrvLogComponents.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// The entries load once per process, so every test expects a process of its
// own, as ctest runs them.

const char* const kServerCipherDefault = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH:!RC4:!aNULL:!SSLv3:!EDH:+AES256:+RSA";

// The process's configuration with an optional "openSSL" file layer.
class TlsSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        test::clientLayers();
        test::applicationProperties().clear();
        debugComponentMask.store(0);
        traceComponentMask.store(0);
    }

    void withFile(const std::string& openSslXml) {
        const std::string path = dir.file("client.xml");
        ASSERT_TRUE(test::writeWholeFile(path, "<config><openSSL>" + openSslXml + "</openSSL></config>"));
        layer = std::make_unique<test::ConfigFileLayer>(path);
    }

    static std::string value(const std::string& key) { return ClientConfig::instance()->getString(key, "(absent)"); }

    std::vector<std::string> tracedLines(const test::CapturingLogger& log) {
        std::vector<std::string> out;
        for (const auto& l : log.lines())
            if (l.tag == "TT") out.push_back(l.text);
        return out;
    }

    test::TempDir dir;
    std::unique_ptr<test::ConfigFileLayer> layer;
};

TEST(TlsSettingsTable, EntriesInTheirFixedOrder) {
    struct Row {
        const char* key;
        const char* defaultText;
        int flags;
        bool hidden;
    };
    const Row rows[] = {
        {"openSSL.client.verificationMode", "relaxed", 0x106, false},
        {"openSSL.server.verificationMode", "none", 0x106, false},
        {"openSSL.server.verificationDepth", "9", 0x106, false},
        {"openSSL.server.loadDefaultCAFile", "true", 0x106, false},
        {"openSSL.server.cipherList", kServerCipherDefault, 0x86, false},
        {"openSSL.server.preferServerCiphers", "true", 0x106, false},
        {"openSSL.server.privateKeyPassphraseHandler.options.password", "", 0x81, true},
        {"openSSL.server.privateKeyPassphraseHandler.name", "KeyFileHandler", 0x101, true},
        {"openSSL.server.cacheSessions", "false", 0x6, false},
        {"openSSL.server.extendedVerification", "false", 0x106, false},
        {"openSSL.server.requireTLSv1_0", "false", 0x106, false},
        {"openSSL.server.requireTLSv1_1", "false", 0x106, false},
        {"openSSL.server.requireTLSv1_2", "true", 0x106, false},
        {"openSSL.fips", "false", 0x106, false},
    };
    ASSERT_EQ(sslConfigEntries.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(rows[i].key);
        const ConfigStringValue& e = *sslConfigEntries[i];
        EXPECT_EQ(e.getKey(), rows[i].key);
        EXPECT_EQ(e.storedToString(), rows[i].defaultText);
        EXPECT_EQ(e.getFlags(), rows[i].flags);
        EXPECT_EQ(e.getLogMask(), LOG_SSL);
        EXPECT_EQ(e.isValueHidden(), rows[i].hidden);
        EXPECT_FALSE(e.hasAllowedValues());
    }
    ASSERT_EQ(sslClientCopyKeys.size(), 12u);
    EXPECT_EQ(sslClientCopyKeys.front(), "openSSL.client.privateKeyFile");
    EXPECT_EQ(sslClientCopyKeys.back(), "openSSL.client.requireTLSv1_2");
    EXPECT_EQ(sslClientPrivateKeyFile.getKey(), "openSSL.client.privateKeyFile");
    EXPECT_EQ(sslClientPrivateKeyFile.getDefaultPath(), "defaultKey.pem");
    EXPECT_EQ(sslClientCertificateFile.getDefaultPath(), "defaultCert.pem");
    EXPECT_EQ(sslClientCertificateFile.getFlags(), 0x1082);
}

TEST_F(TlsSettingsFixture, NoFileSetsAnyKey) {
    test::CapturingLogger log("trace");
    ASSERT_TRUE(setupSSLConfiguration(nullptr));
    std::vector<std::string> expected = {"SSL config settings: "};
    for (const ConfigStringValue* e : sslConfigEntries) expected.push_back("  Use default " + e->getKey());
    for (const char* leaf : {"verificationDepth", "loadDefaultCAFile", "cipherList", "privateKeyPassphraseHandler.name",
                             "privateKeyPassphraseHandler.options.password", "requireTLSv1_0", "requireTLSv1_1",
                             "requireTLSv1_2"})
        expected.push_back(std::string("  Copy openSSL.server.") + leaf + " to openSSL.client." + leaf);
    std::vector<std::string> traced;
    for (const std::string& t : tracedLines(log))
        if (t.rfind("SSL config", 0) == 0 || t.rfind("  Use default", 0) == 0 || t.rfind("  Copy", 0) == 0)
            traced.push_back(t);
    EXPECT_EQ(traced, expected);
    // the version line comes last, at information level (its text is the library's)
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().tag, "II");
    EXPECT_EQ(log.lines().back().text, OpenSSL_version(OPENSSL_VERSION));

    EXPECT_EQ(value("openSSL.client.cipherList"), kServerCipherDefault);
    EXPECT_EQ(value("openSSL.client.requireTLSv1_2"), "true");
    EXPECT_EQ(value("openSSL.client.verificationMode"), "relaxed");
    EXPECT_EQ(value("openSSL.server.verificationMode"), "none");
    EXPECT_EQ(value("openSSL.client.privateKeyPassphraseHandler.options.password"), "");
    EXPECT_EQ(value("openSSL.client.privateKeyFile"), "(absent)");
    EXPECT_EQ(value("openSSL.client.invalidCertificateHandler.name"), "(absent)");
}

TEST_F(TlsSettingsFixture, ServerValuesFromAFileReachUnsetClientKeys) {
    withFile("<server><cipherList>HIGH</cipherList><privateKeyFile>/etc/k.pem</privateKeyFile>"
             "<verificationMode>strict</verificationMode></server>");
    test::CapturingLogger log("trace");
    ASSERT_TRUE(setupSSLConfiguration(nullptr));
    EXPECT_FALSE(log.has("TT", "  Use default openSSL.server.cipherList"));
    EXPECT_FALSE(log.has("TT", "  Use default openSSL.server.verificationMode"));
    EXPECT_EQ(value("openSSL.client.cipherList"), "HIGH");
    EXPECT_EQ(value("openSSL.client.privateKeyFile"), "/etc/k.pem");
    EXPECT_TRUE(log.has("TT", "  Copy openSSL.server.privateKeyFile to openSSL.client.privateKeyFile"));
    EXPECT_EQ(value("openSSL.client.verificationMode"), "relaxed");
    EXPECT_EQ(value("openSSL.server.verificationMode"), "strict");
}

TEST_F(TlsSettingsFixture, AClientKeyThatAFileSetsIsNeverOverwritten) {
    withFile("<client><cipherList>MINE</cipherList></client><server><cipherList>THEIRS</cipherList></server>");
    test::CapturingLogger log("trace");
    ASSERT_TRUE(setupSSLConfiguration(nullptr));
    EXPECT_EQ(value("openSSL.client.cipherList"), "MINE");
    EXPECT_FALSE(log.contains("  Copy openSSL.server.cipherList"));
}

TEST_F(TlsSettingsFixture, BelowTraceNoDefaultOrCopyLinesButTheSameValues) {
    test::CapturingLogger log("information");
    ASSERT_TRUE(setupSSLConfiguration(nullptr));
    EXPECT_FALSE(log.contains("Use default"));
    EXPECT_FALSE(log.contains("  Copy"));
    EXPECT_FALSE(log.contains("SSL config settings"));
    EXPECT_EQ(log.lines().back().text, OpenSSL_version(OPENSSL_VERSION));
    EXPECT_EQ(value("openSSL.client.requireTLSv1_2"), "true");
    EXPECT_EQ(value("openSSL.fips"), "false");
}

// A configuration layer that fails every read of a TLS key, as an unreadable
// source would.
class FailingTlsLayer : public Poco::Util::MapConfiguration {
protected:
    bool getRaw(const std::string& key, std::string& value) const override {
        if (key.rfind("openSSL.", 0) == 0) throw Poco::IOException("layer unreadable");
        return Poco::Util::MapConfiguration::getRaw(key, value);
    }
};

TEST_F(TlsSettingsFixture, AFailingStepGivesOneErrorLineAndFalse) {
    Poco::AutoPtr<FailingTlsLayer> failing = new FailingTlsLayer;
    test::clientLayers().add(failing, "failing", -100, false);
    test::CapturingLogger log("information");
    bool result = true;
    EXPECT_NO_THROW(result = setupSSLConfiguration(nullptr));
    test::clientLayers().removeConfiguration(failing);
    EXPECT_FALSE(result);
    std::size_t errors = 0;
    for (const auto& l : log.lines()) errors += l.tag == "EE";
    EXPECT_EQ(errors, 1u) << log.text();
    EXPECT_TRUE(log.contains("Error setting up SSL, ")) << log.text();
}

TEST_F(TlsSettingsFixture, AnAcceptEverythingHandlerIsNeverConfigured) {
    withFile("<server><invalidCertificateHandler><name>AcceptCertificateHandler</name></invalidCertificateHandler>"
             "</server>");
    test::CapturingLogger log("information");
    ASSERT_TRUE(setupSSLConfiguration(nullptr));
    EXPECT_EQ(value("openSSL.client.invalidCertificateHandler.name"), "RejectCertificateHandler");
    EXPECT_TRUE(log.contains("AcceptCertificateHandler is not used"));
}

}  // namespace
}  // namespace orv
