// No secret of a connection over TLS reaches the log: the connection stack
// in process against the tests' server with its own certificate, at trace
// level with every log component selected, with a distinctive session
// cookie (its TLS name, "SID"), CSRF token and ticket and clipboard text
// both ways. The client program's
// own test runs over plain HTTP only, since the tests' front that serves
// the page speaks no TLS.
#include "client/NativeClient/server/NativeClientServerProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/NativeClient/clipboard/NativeClientClipboard.h"
#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/ServerConnection.h"
#include "common/core/OrvLogComponents.h"
#include "common/net/OrvCertificateHandlers.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/SecretScan.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/WebSocketTestPeer.h"
#include "support/X11DisplayTurn.h"

namespace orv {
namespace {

namespace msg = test::serverMessages;

const std::string kCsrfToken = "csrf-Ibex5093-granite";
const std::string kSessionCookie = "sid-Plover7730-schist";
const std::string kServerClipboard = "srv \"Ermine4471\" \xC3\xB6 & <i>";
const std::string kClientClipboard = "cli 'Shrew90318' \xC3\x9F / {y}";

constexpr int kFeatureCopyPaste = 0x600;
constexpr int kCopyAck = 5001;

TEST(ServerProxySecrets, ATlsConnectionWithEveryComponentTracedLogsNoSecret) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    // One logger for the program, never destroyed: a paste job may still
    // write its last line as the test ends.
    static test::CapturingLogger* const log = new test::CapturingLogger("trace");
    const uint64_t previous[] = {verboseComponentMask.load(), debugComponentMask.load(), traceComponentMask.load()};
    verboseComponentMask = ~0ULL;
    debugComponentMask = ~0ULL;
    traceComponentMask = ~0ULL;
    NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);

    test::TempDir dir;
    test::TestCertificateAuthority ca(dir.path());
    test::CertificateSpec spec;
    spec.signedByCa = false;
    const test::CertificateFiles cert = ca.make("secrets", spec);
    test::TestServerOptions options;
    options.certFile = cert.certFile;
    options.keyFile = cert.keyFile;
    options.csrfToken = kCsrfToken;
    options.cookieValue = kSessionCookie;
    test::TestServer server(options);
    ASSERT_EQ(server.cookieName(), "SID");
    server.setControlScript({msg::clientId("secrets-srv"), msg::serverParameters(1, kFeatureCopyPaste, 1000, 100000),
                             msg::kbmControl(true)});
    acceptCertificateForHost("127.0.0.1", cert.sha256);
    NativeClient::instance()->setCsrfToken(kCsrfToken);
    setServerSessionId(kSessionCookie);

    NativeClient owner;
    owner.start(-1);
    test::WebSocketTestPeer page;
    {
        test::DisplayTurn turn;  // the X selections are shared with other test programs
        auto proxy = std::make_unique<NativeClientServerProxy>(server.url());
        proxy->setOwner(&owner);
        auto bridge = std::make_unique<OrvWebSocket>(test::connectPlainWebSocket(page.port()).release(), false,
                                                     false, "");
        std::shared_ptr<test::PeerConnection> pageEnd = page.accept();
        ASSERT_TRUE(proxy->connect(bridge, "page-id", ""));
        proxy->start(-1);
        std::shared_ptr<test::TestServerSocket> control = server.acceptControl();
        ASSERT_TRUE(control);
        ASSERT_TRUE(test::waitUntil([&] { return log->contains("Server parameter evaluated"); }));

        setLocalClipboard("");
        control->sendText(msg::copyData(1, 1, kServerClipboard));
        EXPECT_TRUE(test::waitUntil([&] { return getClipboardText() == kServerClipboard; }));
        ASSERT_TRUE(proxy->pasteToServer(kClientClipboard));
        EXPECT_TRUE(control->waitForMessages(105));
        EXPECT_TRUE(test::waitUntil([&] { return log->contains("Done sending paste buffer"); }));
        // The page's acknowledgement of the copy went out too.
        bool acknowledged = false;
        for (int i = 0; i < 20 && !acknowledged; ++i) {
            const test::PeerFrame frame = pageEnd->receive();
            OrvMessage message(frame.payload);
            acknowledged = message.valid && message.getType() == kCopyAck;
        }
        EXPECT_TRUE(acknowledged);
        pageEnd->release();
        proxy.reset();
    }
    owner.stopNativeClient();

    std::vector<test::Secret> secrets = {{"CSRF token", kCsrfToken},
                                         {"session cookie", kSessionCookie},
                                         {"server clipboard text", kServerClipboard},
                                         {"client clipboard text", kClientClipboard}};
    ASSERT_FALSE(server.tickets().empty());
    EXPECT_TRUE(server.tickets().front().cookieOk);
    EXPECT_TRUE(server.tickets().front().csrfOk);
    for (const test::TicketRecord& ticket : server.tickets())
        if (!ticket.ticket.empty()) secrets.push_back({"ticket for " + ticket.uri, ticket.ticket});
    EXPECT_EQ(test::findSecrets(log->text(), "the log", secrets), "");

    verboseComponentMask = previous[0];
    debugComponentMask = previous[1];
    traceComponentMask = previous[2];
}

}  // namespace
}  // namespace orv
