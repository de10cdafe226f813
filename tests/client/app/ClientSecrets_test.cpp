// No secret reaches the client program's log file or its standard output and
// error: whole connections through the tests' server, at trace level with
// every log component selected, with each secret in play and distinctive:
// the user's password in the address's user information, the broker's
// password through the broker sign-in, the control and video tickets, the
// js-bridge nonce, the CSRF token, the session cookie and clipboard text both
// ways. Each value is looked for as it is and in the encodings it may take on
// its way (percent-encoded, form-encoded, base64, JSON-escaped).
#include <cctype>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/Base64Encoder.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <Poco/UTF8String.h>

#include "support/ClientProgramRun.h"
#include "support/H264TestStream.h"
#include "support/ServerFront.h"
#include "support/ServerTestPage.h"
#include "support/TempDir.h"
#include "support/TestPageServer.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "support/X11ClipboardPeer.h"
#include "support/X11DisplayTurn.h"
#include "support/X11Windows.h"

using orv::test::ClientProgramRun;
using orv::test::PageRequest;
using orv::test::PageResponse;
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

struct Secret {
    std::string name;
    std::string value;
};

std::string base64(const std::string& text) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    encoder.close();
    return out.str();
}

// JSON string content with the non-ASCII bytes kept as UTF-8 (and "/" as it
// is or escaped, as serialisers differ).
std::string jsonEscapedUtf8(const std::string& text, bool escapeSlash) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || (escapeSlash && c == '/')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The text with the hexadecimal digits of its \u escapes in lower case.
std::string lowerHex(std::string text) {
    for (std::size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 2))
        for (std::size_t i = at + 2; i < at + 6 && i < text.size(); ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

// The value and its encoded forms, each with its name, no form twice.
std::vector<std::pair<std::string, std::string>> encodedForms(const std::string& value) {
    std::string percent;
    Poco::URI::encode(value, "!#$&'()*+,/:;=?@[]\"<>{}", percent);
    std::string form = percent;
    for (std::size_t at = form.find("%20"); at != std::string::npos; at = form.find("%20", at))
        form.replace(at, 3, "+");
    std::string lowerPercent = percent;
    for (std::size_t at = lowerPercent.find('%'); at != std::string::npos; at = lowerPercent.find('%', at + 1))
        for (std::size_t i = at + 1; i < at + 3 && i < lowerPercent.size(); ++i)
            lowerPercent[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerPercent[i])));
    // Poco escapes "/" and writes \u escapes in upper case; others do neither.
    const std::string unicodeEscaped = Poco::UTF8::escape(value, true);
    std::string slashKept = unicodeEscaped;
    for (std::size_t at = slashKept.find("\\/"); at != std::string::npos; at = slashKept.find("\\/", at))
        slashKept.erase(at, 1);
    const std::vector<std::pair<std::string, std::string>> all = {
        {"as it is", value},
        {"percent-encoded", percent},
        {"percent-encoded (lower case)", lowerPercent},
        {"form-encoded", form},
        {"base64", base64(value)},
        {"JSON-escaped", jsonEscapedUtf8(value, false)},
        {"JSON-escaped (slash too)", jsonEscapedUtf8(value, true)},
        {"JSON-escaped (\\u)", unicodeEscaped},
        {"JSON-escaped (\\u, slash kept)", slashKept},
        {"JSON-escaped (\\u, lower case)", lowerHex(unicodeEscaped)},
        {"JSON-escaped (\\u, lower case, slash kept)", lowerHex(slashKept)},
    };
    std::vector<std::pair<std::string, std::string>> forms;
    // A run of letters and digits survives every encoding and any partial
    // decoding of the rest; eight or more of them are distinctive.
    std::vector<std::pair<std::string, std::string>> withParts = all;
    std::string run;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && std::isalnum(static_cast<unsigned char>(value[i]))) {
            run += value[i];
            continue;
        }
        if (run.size() >= 8 && run != value) withParts.push_back({"its part '" + run + "'", run});
        run.clear();
    }
    for (const auto& candidate : withParts) {
        bool seen = candidate.second.empty();
        for (const auto& kept : forms) seen = seen || kept.second == candidate.second;
        if (!seen) forms.push_back(candidate);
    }
    return forms;
}

// One line of the text around a position, for the report.
std::string lineAround(const std::string& text, std::size_t at) {
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, (end == std::string::npos ? text.size() : end) - from);
}

// Every secret found in the text, in any of its forms: one report line each
// (the secret, the form, where, and the line that carried it); empty when
// the text is clean.
std::string findSecrets(const std::string& text, const std::string& where, const std::vector<Secret>& secrets) {
    std::string found;
    for (const Secret& secret : secrets) {
        for (const auto& [formName, form] : encodedForms(secret.value)) {
            const std::size_t at = text.find(form);
            if (at == std::string::npos) continue;
            found += secret.name + " (" + formName + ") in " + where + ": " + lineAround(text, at) + "\n";
        }
    }
    return found;
}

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

PageResponse html(const std::string& body) {
    PageResponse r;
    r.body = body;
    return r;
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
    std::unique_ptr<ClientProgramRun> start(const std::string& address) {
        return std::make_unique<ClientProgramRun>(
            kClient,
            std::vector<std::string>{"--logLevel", "trace", "--components-verbose", "ALL", "--components-debug",
                                     "ALL", "--components-trace", "ALL", "--js-console", "--logFile",
                                     logFile(), address},
            orv::test::clientEnvironment(home.path()), out.file("output"));
    }
    std::string logFile() const { return out.file("client.log"); }

    bool waitForOutput(const ClientProgramRun& run, const std::string& text, int timeoutMs) {
        return orv::test::waitUntil([&] { return run.output().find(text) != std::string::npos; }, timeoutMs);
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
        {"base64", "Basic " + base64(kPassword)},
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
    auto stream = std::make_shared<orv::test::H264TestStream>(orv::test::makeH264TestStream(320, 240, 30));
    server.setVideoStream(stream);
    server.setControlScript({msg::clientId("secrets-client"), msg::serverParameters(1, kFeatureCopyPasteAutoSync),
                             msg::kbmControl(true)});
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
    auto stream = std::make_shared<orv::test::H264TestStream>(orv::test::makeH264TestStream(320, 240, 30));
    server.setVideoStream(stream);
    server.setControlScript({msg::clientId("secrets-client"), msg::serverParameters(1, kFeatureCopyPasteAutoSync),
                             msg::kbmControl(true)});
    orv::test::ServerFront front(server, pageOptions);
    TestPageServer broker("127.0.0.2");
    const std::string signInPage =
        "<html><body><form method='get' action='/index.pl'><input type='hidden' name='r' value='1'>"
        "<input type='text' name='user'><input type='password' name='password'>"
        "<input type='submit' name='login' value='Sign in'></form></body></html>";
    broker.route("/", html(signInPage));
    broker.route("/index.pl", [&](const PageRequest& request) {
        if (request.target.find("user=") == std::string::npos) return html(signInPage);
        PageResponse r;
        r.status = 302;
        r.headers = {{"Location", front.url()}};
        return r;
    });

    auto run = start(broker.url("/"));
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
