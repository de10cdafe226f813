#include <gtest/gtest.h>

#include <QUrl>

#include "client/frontend/ConnectSession.h"
#include "client/web/ClientProtocolHandler.h"
#include "client/web/LoggableUrl.h"
#include "common/config/ClientSettings.h"
#include "support/CapturingLogger.h"

namespace {

class ProtocolHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { resetServerInformation(); }
    void TearDown() override { resetServerInformation(); }
    orv::test::CapturingLogger log{"trace"};
};

TEST_F(ProtocolHandlerTest, LinksTranslateToServerPagesAndFillTheSession) {
    struct Row {
        const char* link;
        const char* broker;  // "" outside broker mode
        const char* target;
        const char* user;
        const char* password;
        const char* brokerUser;
        const char* brokerPassword;
    } rows[] = {
        {"vsl://srv.example:8443/app/?user=alice&secure", "", "https://srv.example:8443/app/", "alice", "", "broker", ""},
        {"vsl://srv.example:80/p", "", "http://srv.example:80/p", "", "", "broker", ""},
        {"vsl://srv.example:80/p?secure=false", "", "https://srv.example:80/p", "", "", "broker", ""},
        {"vsl://srv.example/p#frag", "", "https://srv.example/p", "", "", "broker", ""},
        {"vsl://u:pw@srv.example/p?user=bob&username=carol", "", "https://srv.example/p", "bob", "", "broker", ""},
        {"vsl://srv.example/?username=carol", "", "https://srv.example/", "carol", "", "broker", ""},
        // Passwords only over an https broker connection.
        {"vsl://srv.example/?password=s1&broker-password=s2", "", "https://srv.example/", "", "", "broker", ""},
        {"vsl://srv.example/?password=s1&broker-password=s2", "http://broker.example/", "https://srv.example/", "",
         "", "broker", ""},
        {"vsl://srv.example/?password=s1&broker-password=s2&broker-user=bu", "https://broker.example/",
         "https://srv.example/", "", "s1", "bu", "s2"},
        // "global": the session user's credentials become the broker's, this link's included.
        {"vsl://srv.example/?user=dave&password=s3&global", "https://broker.example/", "https://srv.example/", "dave",
         "s3", "dave", "s3"},
        // Encoded values arrive decoded.
        {"vsl://srv.example/?user=a%20b%26c", "", "https://srv.example/", "a b&c", "", "broker", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        resetServerInformation();
        if (*row.broker) setSessionBrokerUrl(QUrl(row.broker));
        const QUrl link(row.link);
        ASSERT_TRUE(ClientProtocolHandler::validateUrl(link));
        EXPECT_EQ(ClientProtocolHandler::translateUrl(link).toString().toStdString(), row.target);
        EXPECT_EQ(getUserName(), row.user);
        EXPECT_EQ(getPassword(), row.password);
        EXPECT_EQ(getBrokerUserName(), row.brokerUser);
        EXPECT_EQ(getBrokerPassword(), row.brokerPassword);
    }
    EXPECT_EQ(log.count("Ignoring 'password' parameter."), 2);
    EXPECT_EQ(log.count("Ignoring 'broker-password' parameter."), 2);
}

TEST_F(ProtocolHandlerTest, LinksNeverSwitchOffCertificateChecks) {
    ASSERT_FALSE(getIgnoreSslError());
    ClientProtocolHandler::translateUrl(QUrl("vsl://srv.example/?ignoreSSLError"));
    ClientProtocolHandler::translateUrl(QUrl("vsl://srv.example/?ignoreSSLError=true"));
    EXPECT_FALSE(getIgnoreSslError());
    EXPECT_TRUE(log.contains("Ignoring 'ignoreSSLError' parameter"));
    // The command line's switch still works.
    setIgnoreSslError(true);
    EXPECT_TRUE(getIgnoreSslError());
}

TEST_F(ProtocolHandlerTest, ForeignAndInvalidUrlsAreRefusedWithoutShowingSecrets) {
    EXPECT_FALSE(ClientProtocolHandler::validateUrl(QUrl("https://srv.example/?password=hunter2")));
    EXPECT_FALSE(ClientProtocolHandler::validateUrl(QUrl("vsl://srv.example:99999/")));
    EXPECT_TRUE(log.has("EE", "ProtocolHandler: Unsupported scheme 'https://srv.example/?password'"));
    EXPECT_TRUE(log.contains("ProtocolHandler: Invalid URL '"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST(ProtocolHandlerScheme, RegisteredWithoutLocalAccessOrPolicyBypass) {
    // The handler only redirects: its pages need neither local files nor a
    // way around the page's content security policy.
    const QWebEngineUrlScheme scheme = QWebEngineUrlScheme::schemeByName("vsl");
    ASSERT_EQ(scheme.name(), QByteArray("vsl"));
    EXPECT_FALSE(scheme.flags() & QWebEngineUrlScheme::LocalAccessAllowed);
    EXPECT_FALSE(scheme.flags() & QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    EXPECT_TRUE(scheme.flags() & QWebEngineUrlScheme::SecureScheme);
    EXPECT_TRUE(scheme.flags() & QWebEngineUrlScheme::CorsEnabled);
}

TEST(LoggableUrl, DropsUserInformationAndPasswordValues) {
    struct Row {
        const char* url;
        const char* shown;
    } rows[] = {
        {"https://srv.example/p?x=1", "https://srv.example/p?x=1"},
        {"https://user:pw@srv.example/p", "https://srv.example/p"},
        {"vsl://srv.example/?user=a&password=pw&broker-password=bpw&password=pw2",
         "vsl://srv.example/?user=a&password&password&broker-password"},
    };
    for (const Row& row : rows) EXPECT_EQ(loggableUrl(QUrl(row.url)), row.shown) << row.url;
}

}  // namespace
