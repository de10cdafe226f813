#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include "client/NativeClient/core/NativeClient.h"
#include "client/frontend/ConnectSession.h"

namespace {

class ConnectSessionTest : public ::testing::Test {
protected:
    void SetUp() override { resetServerInformation(); }
    void TearDown() override { resetServerInformation(); }
};

TEST_F(ConnectSessionTest, ServerAddressIsNormalisedOrRefusedKeepingTheOldOne) {
    struct Row {
        const char* text;
        bool ok;
        const char* stored;  // on success
        const char* error;   // on failure
    } rows[] = {
        {"server.example", true, "https://server.example:443/", ""},
        {"server.example:8443/app", true, "https://server.example:8443/app", ""},
        {"http://server.example", true, "http://server.example:80/", ""},
        {"https://server.example/x?y=1", true, "https://server.example:443/x?y=1", ""},
        {"ftp://server.example/", false, "", "Only https and http URLs are supported."},
        {"about:blank", false, "", "Only https and http URLs are supported."},
        {"https://", false, "", "Verify the address is a valid URL."},
        {"https://bad host/", false, "", "Verify the address is a valid URL."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        QString before;
        ASSERT_TRUE(setCurrentServerUrl("https://previous.example/", before));
        QString error;
        EXPECT_EQ(setCurrentServerUrl(row.text, error), row.ok);
        if (row.ok) {
            EXPECT_EQ(getServerUrlString().toStdString(), row.stored);
            EXPECT_EQ(orv::NativeClient::instance()->getServerUrl(), row.stored);
        } else {
            EXPECT_EQ(error.toStdString(), row.error);
            EXPECT_EQ(getServerUrlString().toStdString(), "https://previous.example:443/");
        }
    }
}

TEST_F(ConnectSessionTest, ServerPagesMatchSchemeHostAndPort) {
    QString error;
    ASSERT_TRUE(setCurrentServerUrl("https://127.0.0.1/", error));
    struct Row {
        const char* url;
        bool fromServer;
    } rows[] = {
        {"https://127.0.0.1/page", true},
        {"https://127.0.0.1:443/page?x=1", true},
        {"http://127.0.0.1/page", false},       // no silent switch to plain HTTP
        {"http://127.0.0.1:443/page", false},
        {"https://127.0.0.1:8443/page", false},  // another service on the host
        {"https://127.0.0.2/page", false},
        {"vsl://127.0.0.1/page", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(isFromSignInHost(QUrl(row.url)), row.fromServer);
    }
}

TEST_F(ConnectSessionTest, BrokerPagesAreTheBrokersHostWithoutTheServerPages) {
    EXPECT_FALSE(allowBrokerNavigation(QUrl("https://broker.example/")));  // not in broker mode
    setSessionBrokerUrl(QUrl("https://broker.example/"));
    ASSERT_TRUE(isBrokerMode());
    EXPECT_TRUE(isBrokerHttps());
    struct Row {
        const char* url;
        bool brokerPage;
        bool startPage;
    } rows[] = {
        {"https://broker.example/", true, true},
        {"https://broker.example/index.pl", true, true},
        {"https://broker.example/index.pl?r=2", true, false},
        {"https://broker.example/other.pl", true, false},
        {"https://broker.example/signin.html", false, false},
        {"https://broker.example/x/ubo-skylattice.html", false, false},
        {"https://other.example/", false, false},
        {"", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(allowBrokerNavigation(QUrl(row.url)), row.brokerPage);
        EXPECT_EQ(isLeostreamStartPage(QUrl(row.url)), row.startPage);
    }
    setSessionBrokerUrl(QUrl("http://broker.example/"));
    EXPECT_FALSE(isBrokerHttps());
}

}  // namespace
