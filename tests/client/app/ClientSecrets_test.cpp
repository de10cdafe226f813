// No secret reaches the client program's log file or its standard output and
// error: whole connections through the tests' server, at trace level with
// every log component selected, with each secret in play and distinctive:
// the user's password (in the address's user information, or on the
// command line), the broker's password (the user's setting, sent through the
// broker sign-in), the control and video tickets, the
// js-bridge nonce, the CSRF token, the session cookie and clipboard text both
// ways. Each value is looked for as it is and in the encodings it may take on
// its way (percent-encoded, form-encoded, base64, JSON-escaped).
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>

#include "support/ClientProgramRun.h"
#include "support/H264TestStream.h"
#include "support/SecretScan.h"
#include "support/ServerFront.h"
#include "support/ServerTestPage.h"
#include "support/FakeBroker.h"
#include "support/TempDir.h"
#include "support/TestPageServer.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/X11ClipboardPeer.h"
#include "support/X11DisplayTurn.h"
#include "support/X11Windows.h"

using orv::test::ClientProgramRun;
using orv::test::PageRequest;
using orv::test::Secret;
using orv::test::findSecrets;
using orv::test::TestPageServer;

namespace {

namespace msg = orv::test::serverMessages;

const std::string kClient = ORV_CLIENT_PROGRAM;
constexpr int kStartMs = 60000;

// The distinctive values, each with characters that its encodings change
// and a run of at least eight letters and digits that none of them changes.
const std::string kPassword = "Pw-Kestrel42 7/\xC3\xBC+q";
const std::string kBrokerPassword = "Bk-Osprey913 9/\xC3\xA4+z";
const std::string kCsrfToken = "csrf-Lynx4417-quartz";
const std::string kSessionCookie = "sid-Heron8823-basalt";
const std::string kServerClipboard = "srv \"Marten5512\" \xC3\xB6 & <b>";
const std::string kClientClipboard = "cli 'Vole66204' \xC3\x9F / {x}";

constexpr int kVideoSetup = 12;
constexpr int kVsParam = 102;
constexpr int kClientPaste = 105;
constexpr int kAutoSyncControl = 5000;
constexpr int kFeatureCopyPasteAutoSync = 0x600 | 0x400000;

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0'; }

// The joined clipboard text the client pasted to the server in its fragments.
std::string pastedText(const orv::test::TestServerSocket& control) {
    std::string text;
    for (const std::string& json : control.messagesOfType(kClientPaste)) {
        try {
            Poco::JSON::Parser parser;
            auto object = parser.parse(json).extract<Poco::JSON::Object::Ptr>();
            text += object->getValue<std::string>("SvrPstData");
        } catch (...) {
        }
    }
    return text;
}

// The nonce the page was handed, from its report.
std::string reportedNonce(const orv::test::ServerFront& front) {
    const std::string lead = "event=nonce&value=";
    for (const std::string& report : front.reports()) {
        if (report.compare(0, lead.size(), lead) != 0) continue;
        std::string nonce;
        Poco::URI::decode(report.substr(lead.size()), nonce);
        return nonce;
    }
    return std::string();
}

class ClientSecrets : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "needs an X display";
        serverOptions.csrfToken = kCsrfToken;
        serverOptions.cookieValue = kSessionCookie;
        pageOptions.csrfToken = kCsrfToken;
        // The page turns the clipboard's automatic sync on, as the real page does.
        pageOptions.bridgeMessages = {msg::message(kAutoSyncControl, {{"NCAutoSync", 1}})};
        // The broker's password is the user's setting.
        ASSERT_EQ(::mkdir(home.file(".ubo-skylattice").c_str(), 0700), 0);
        orv::test::writeWholeFile(home.file(".ubo-skylattice/ubo-skylattice-client.xml"),
                                  "<config><Client><Broker><Password>" + kBrokerPassword +
                                      "</Password></Broker></Client></config>\n");
    }

    // The client at trace level with every component selected, its log file in `out`.
    std::unique_ptr<ClientProgramRun> start(const std::string& address,
                                            const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"--logLevel",         "trace", "--components-verbose", "ALL",
                                         "--components-debug", "ALL",   "--components-trace",   "ALL",
                                         "--js-console",       "--logFile", logFile()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(address);
        return std::make_unique<ClientProgramRun>(kClient, args, orv::test::clientEnvironment(home.path()),
                                                  out.file("output"));
    }
    std::string logFile() const { return out.file("client.log"); }

    bool waitForOutput(const ClientProgramRun& run, const std::string& text, int timeoutMs) {
        return orv::test::waitUntil([&] { return run.output().find(text) != std::string::npos; }, timeoutMs);
    }

    // What the server sends: a moving picture, and the parameters with the
    // clipboard's automatic sync and keyboard control.
    static void scriptServer(orv::test::TestServer& server) {
        server.setVideoStream(
            std::make_shared<orv::test::H264TestStream>(orv::test::makeH264TestStream(320, 240, 30)));
        server.setControlScript({msg::clientId("secrets-client"),
                                 msg::serverParameters(1, kFeatureCopyPasteAutoSync), msg::kbmControl(true)});
    }

    // The connection through the server up to both clipboard directions and a
    // drawn screen; the page was served by `front`.
    void runConnection(ClientProgramRun& run, orv::test::TestServer& server, orv::test::ServerFront& front) {
        ASSERT_TRUE(orv::test::waitUntil([&] { return front.reported("open"); }, kStartMs)) << run.output();
        auto control = server.acceptControl(kStartMs);
        ASSERT_TRUE(control) << run.output();
        ASSERT_FALSE(server.tickets().empty());
        EXPECT_TRUE(server.tickets().front().csrfOk);
        EXPECT_TRUE(server.tickets().front().cookieOk);
        ASSERT_TRUE(orv::test::waitUntil([&] { return !reportedNonce(front).empty(); }, 20000));

        control->sendText(msg::forSession(kVideoSetup, 0));
        control->sendText(msg::forSession(
            kVsParam, 0, {{"SrvVSWth", 320}, {"SrvVSHgt", 240}, {"SrvVSFr", 30}, {"SrvVSQual", 21}}));
        ASSERT_TRUE(server.acceptVideo(20000)) << run.output();
        EXPECT_TRUE(waitForOutput(run, "Detected canvas resize from 0, 0 to 320, 240", 20000)) << run.output();

        // The selections belong to the whole display: other test programs wait.
        orv::test::DisplayTurn turn;
        orv::test::X11ClipboardPeer peer;
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(waitForOutput(run, "Actived ClipBoard AutoSync", 20000)) << run.output();
        control->sendText(msg::copyData(1, 1, kServerClipboard));
        EXPECT_TRUE(orv::test::waitUntil([&] { return peer.read("CLIPBOARD", 2000) == kServerClipboard; }, 20000))
            << "the server's clipboard text did not reach the local clipboard";
        // Owned again until it arrives: a change that came before the server's
        // parameters is not sent.
        EXPECT_TRUE(orv::test::waitUntil(
            [&] {
                if (pastedText(*control).find(kClientClipboard) != std::string::npos) return true;
                peer.own("CLIPBOARD", kClientClipboard);
                return control->waitForMessages(kClientPaste, control->messagesOfType(kClientPaste).size() + 1,
                                                2000) &&
                       pastedText(*control).find(kClientClipboard) != std::string::npos;
            },
            30000))
            << "the local clipboard text did not reach the server\n"
            << run.output();
        closeAndExpectEnd(run, "127.0.0.1:" + std::to_string(front.port()));
        EXPECT_TRUE(control->waitClientClosed(20000));
    }

    void closeAndExpectEnd(ClientProgramRun& run, const std::string& titlePart) {
        std::vector<orv::test::X11Window> windows;
        ASSERT_TRUE(orv::test::waitUntil(
            [&] { return !(windows = orv::test::windowsOfProcess(run.pid(), titlePart)).empty(); }, kStartMs));
        for (const auto& w : windows) orv::test::closeWindow(w.id);
        ASSERT_TRUE(run.wait(30000)) << "the client did not end after its window closed\n" << run.output();
        EXPECT_EQ(run.exitCode(), 0) << run.output();
    }

    // Every secret of the run, the server's tickets and the page's nonce
    // included, is looked for in the log file and the console output.
    void expectNoSecretIn(const ClientProgramRun& run, const orv::test::TestServer& server,
                          const orv::test::ServerFront& front) {
        std::vector<Secret> secrets = {{"password", kPassword},
                                       {"broker password", kBrokerPassword},
                                       {"CSRF token", kCsrfToken},
                                       {"session cookie", kSessionCookie},
                                       {"server clipboard text", kServerClipboard},
                                       {"client clipboard text", kClientClipboard},
                                       {"js-bridge nonce", reportedNonce(front)}};
        // The user name and password as a basic authorisation carries them.
        secrets.push_back({"credentials", "alice:" + kPassword});
        int tickets = 0;
        for (const orv::test::TicketRecord& ticket : server.tickets()) {
            if (ticket.ticket.empty()) continue;
            secrets.push_back({"ticket for " + ticket.uri, ticket.ticket});
            ++tickets;
        }
        EXPECT_GE(tickets, 2) << "a control and a video ticket";
        const std::string log = orv::test::readWholeFile(logFile());
        ASSERT_FALSE(log.empty()) << "no log file at " << logFile() << "\n" << run.output();
        EXPECT_EQ(findSecrets(log, "the log file", secrets), "");
        EXPECT_EQ(findSecrets(run.output(), "the console", secrets), "");
    }

    orv::test::TempDir home;
    orv::test::TempDir out;
    orv::test::TestServerOptions serverOptions;
    orv::test::ServerTestPageOptions pageOptions;
};

}  // namespace

// The scan itself: each form a secret may take is found, and a clean text is clean.
TEST(SecretScan, FindsEachEncodedFormAndNothingElse) {
    const std::vector<Secret> secrets = {{"password", kPassword}};
    struct Case {
        const char* form;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"as it is", "x " + kPassword + " y"},
        {"percent-encoded", "u=Pw-Kestrel42%207%2F%C3%BC%2Bq&"},
        {"percent-encoded (lower case)", "Pw-Kestrel42%207%2f%c3%bc%2bq"},
        {"form-encoded", "password=Pw-Kestrel42+7%2F%C3%BC%2Bq"},
        {"base64", "Basic UHctS2VzdHJlbDQyIDcvw7wrcQ=="},
        {"JSON-escaped (slash too)", "{\"p\":\"Pw-Kestrel42 7\\/\xC3\xBC+q\"}"},
        {"JSON-escaped (\\u)", "{\"p\":\"Pw-Kestrel42 7\\/\\u00FC+q\"}"},
        {"JSON-escaped (\\u, lower case, slash kept)", "{\"p\":\"Pw-Kestrel42 7/\\u00fc+q\"}"},
        {"its part 'Kestrel42'", "http://alice:Pw-Kestrel42 7%2F\xC3\xBC%2Bq@host/"},
    };
    for (const Case& c : cases) {
        const std::string found = findSecrets(c.text, "text", secrets);
        EXPECT_NE(found.find(std::string("(") + c.form + ")"), std::string::npos) << c.form << ": " << found;
    }
    EXPECT_EQ(findSecrets("Pw-Kestrel4 7/ue+q, set, (18 bytes), xxxx", "text", secrets), "");
}

TEST_F(ClientSecrets, WholeConnectionWithThePasswordInTheAddressLeavesNoSecret) {
    orv::test::TestServer server(serverOptions);
    scriptServer(server);
    orv::test::ServerFront front(server, pageOptions);
    std::string password;
    Poco::URI::encode(kPassword, "!#$&'()*+,/:;=?@[]", password);
    const std::string address = "http://alice:" + password + "@127.0.0.1:" + std::to_string(front.port()) + "/";

    auto run = start(address);
    runConnection(*run, server, front);
    expectNoSecretIn(*run, server, front);
}

TEST_F(ClientSecrets, BrokerSignInAndTheConnectionItHandsOverLeaveNoSecret) {
    orv::test::TestServer server(serverOptions);
    scriptServer(server);
    orv::test::ServerFront front(server, pageOptions);
    TestPageServer broker("127.0.0.2");
    orv::test::serveFakeBroker(broker, front.url());

    // The user's password comes from the command line this time.
    auto run = start(broker.url("/"), {"--user", "alice", "--password", kPassword});
    runConnection(*run, server, front);
    // The broker got the password the user's setting holds.
    std::string formPassword;
    Poco::URI::encode(kBrokerPassword, "!#$&'()*+,/:;=?@[]", formPassword);
    for (std::size_t at = formPassword.find("%20"); at != std::string::npos; at = formPassword.find("%20", at))
        formPassword.replace(at, 3, "+");
    bool signedIn = false;
    for (const PageRequest& request : broker.requests())
        signedIn = signedIn || request.target.find("password=" + formPassword) != std::string::npos;
    EXPECT_TRUE(signedIn) << "the broker was not signed into with the user's broker password\n" << run->output();
    expectNoSecretIn(*run, server, front);
}
