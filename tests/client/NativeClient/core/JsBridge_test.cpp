#include "client/NativeClient/core/JsBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketStream.h>
#include <Poco/Net/StreamSocket.h>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/server/NativeClientServerProxy.h"
#include "common/net/OrvWebSocket.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::waitUntil;

// The connections the central event thread received, in order.
struct Connection {
    std::string clientId;
    std::string pathPrefix;
};

std::mutex connectionsMutex;
std::vector<Connection> connections;

std::vector<Connection> receivedConnections() {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    return connections;
}

// Takes the page's socket as a connected proxy would, and records what it got.
class BridgeProxy : public NativeClientServerProxy {
public:
    using NativeClientServerProxy::NativeClientServerProxy;
    ~BridgeProxy() override {
        if (wasStarted()) triggerLoop();
    }
    bool connect(std::unique_ptr<OrvWebSocket>& bridgeSocket, const std::string& clientId,
                 const std::string& pathPrefix) override {
        socket_ = std::move(bridgeSocket);
        std::lock_guard<std::mutex> lock(connectionsMutex);
        connections.push_back({clientId, pathPrefix});
        return true;
    }

private:
    std::unique_ptr<OrvWebSocket> socket_;
};

test::CapturingLogger* bridgeLog = nullptr;

// One logger, one central event thread and one js-bridge for the whole program.
class BridgeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        bridgeLog = new test::CapturingLogger("trace");
        NativeClientServerProxy::setDisplayProbe([] { return true; }, 0);
        NativeClient::instance()->setServerProxyFactory([](const std::string& serverUrl) {
            return std::unique_ptr<NativeClientServerProxy>(new BridgeProxy(serverUrl));
        });
        NativeClient::instance()->start(-1);
        ASSERT_TRUE(JsBridge().startJsBridgeServer());
    }
    void TearDown() override {
        NativeClient::instance()->stopNativeClient();
        JsBridge().destroyJsBridgeServer();
        delete bridgeLog;
        bridgeLog = nullptr;
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new BridgeEnvironment);

constexpr int NO_ANSWER = -1;

struct Answer {
    int status = NO_ANSWER;
    std::string body;
    std::string versionHeader;
};

std::unique_ptr<Poco::Net::HTTPClientSession> bridgeSession() {
    auto session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", jsBridgePort.load());
    session->setTimeout(Poco::Timespan(20, 0));
    return session;
}

// A WebSocket handshake as the page makes it: 101, another status, or no answer.
Answer openWebSocket(const std::string& path) {
    auto session = bridgeSession();
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    Answer answer;
    try {
        Poco::Net::WebSocket socket(*session, request, response);
        answer.status = response.getStatus();
        socket.close();
    } catch (const Poco::Net::WebSocketException&) {
        answer.status = response.getStatus();
    } catch (const Poco::Net::NoMessageException&) {
        answer.status = NO_ANSWER;
    }
    return answer;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Any request with exactly these headers, written as it stands.
Answer rawRequest(const std::string& method, const std::string& path, const Headers& headers) {
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", jsBridgePort.load()));
    socket.setReceiveTimeout(Poco::Timespan(20, 0));
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& header : headers) text += header.first + ": " + header.second + "\r\n";
    text += "\r\n";
    socket.sendBytes(text.data(), static_cast<int>(text.size()));
    Poco::Net::SocketStream stream(socket);
    Poco::Net::HTTPResponse response;
    Answer answer;
    try {
        response.read(stream);
    } catch (const Poco::Net::NoMessageException&) {
        return answer;
    }
    answer.status = response.getStatus();
    answer.versionHeader = response.get("Sec-WebSocket-Version", "");
    if (response.hasContentLength() && response.getContentLength() > 0) {
        answer.body.resize(static_cast<std::size_t>(response.getContentLength()));
        stream.read(&answer.body[0], static_cast<std::streamsize>(answer.body.size()));
    }
    return answer;
}

std::string replaceNonce(std::string path, const std::string& nonce) {
    const std::size_t at = path.find("{N}");
    if (at != std::string::npos) path.replace(at, 3, nonce);
    return path;
}

class JsBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { bridgeLog->clear(); }
    // No line of the test may show a nonce that was issued during it.
    void TearDown() override {
        issued.insert(getJsBridgeNonce());
        const std::string text = bridgeLog->text();
        for (const std::string& nonce : issued)
            EXPECT_EQ(text.find(nonce), std::string::npos) << "nonce " << nonce << " logged in:\n" << text;
    }
    std::string freshNonce() {
        const std::string nonce = renewJsBridgeNonce();
        issued.insert(nonce);
        return nonce;
    }

    std::set<std::string> issued;
};

TEST_F(JsBridgeTest, AcceptedNonceOpensTheWebSocketOnceAndCarriesItsOwnPrefix) {
    const std::string longId(256, 'i');
    const struct {
        std::string path;
        const char* prefix;
        std::string clientId;
    } cases[] = {
        {"/ws/x/C/{N}", "", "C"},
        {"/app/ws/x/C/{N}", "/app", "C"},
        {"/a/b/ws/x/C/{N}", "/a/b", "C"},
        {"/ws/x/C/{N}/", "", "C"},
        {"/ws/x/a%3Fb%23c/{N}", "", "a?b#c"},  // decoded here, encoded again by whoever builds a URL
        {"/ws/x/" + longId + "/{N}", "", longId},
        {"/my%20app/ws/x/C/{N}", "/my%20app", "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string nonce = freshNonce();
        const std::size_t before = receivedConnections().size();
        EXPECT_EQ(openWebSocket(replaceNonce(c.path, nonce)).status, 101);
        EXPECT_NE(getJsBridgeNonce(), nonce);
        issued.insert(getJsBridgeNonce());
        ASSERT_TRUE(waitUntil([&] { return receivedConnections().size() == before + 1; }));
        const Connection last = receivedConnections().back();
        EXPECT_EQ(last.clientId, c.clientId);
        EXPECT_EQ(last.pathPrefix, c.prefix);

        // One use only: the same nonce again gets no answer.
        bridgeLog->clear();
        EXPECT_EQ(openWebSocket(replaceNonce(c.path, nonce)).status, NO_ANSWER);
        EXPECT_EQ(bridgeLog->matching("Received invalid WS request (nonce outdated), URI = ").size(), 1u);
        EXPECT_EQ(receivedConnections().size(), before + 1);
    }
}

TEST_F(JsBridgeTest, RefusedRequestsGetTheirAnswerAndNoConnection) {
    const Headers upgrade = {{"Connection", "Upgrade"}, {"Upgrade", "websocket"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    Headers oldVersion = upgrade;
    oldVersion.emplace_back("Sec-WebSocket-Version", "12");
    const struct {
        const char* method;
        std::string path;
        Headers headers;
        int status;
        const char* body;
        const char* versionHeader;
        bool nonceUsedUp;
        const char* line;
    } cases[] = {
        {"PUT", "/evil/ws/x/C/{N}", {}, 405, R"({"success": false, "error": "Method Not Allowed"})", "", false,
         "Blocking HTTP PUT request from: '/evil/ws/x/C/', Status: 405"},
        {"GET", "/ws/x/{N}", {}, 400, R"({"success": false, "error": "Bad Request"})", "", false,
         "Blocking HTTP GET request from: '/ws/x/', Status: 400"},
        {"GET", "/ws/a/b/", upgrade, NO_ANSWER, "", "", false, "Received invalid WS request, URI = /ws/a/"},
        {"GET", "/evil/ws/x/C/wrong", upgrade, NO_ANSWER, "", "", false,
         "Received invalid WS request (nonce outdated), URI = /evil/ws/x/C/"},
        {"POST", "/evil/ws/x/C/{N}", {}, 400, "", "", true, "WebSocket Exception: No WebSocket handshake"},
        {"GET", "/ws/x/C/{N}", upgrade, 400, "", "", true,
         "WebSocket Exception: Missing Sec-WebSocket-Version in handshake request"},
        {"GET", "/ws/x/C/{N}", oldVersion, 400, "", "13", true,
         "WebSocket Exception: Unsupported WebSocket version requested: 12"},
        {"GET", "/ws/x/" + std::string(257, 'i') + "/{N}", upgrade, NO_ANSWER, "", "", true, ""},
        {"GET", "/ws/x/a%0Ab/{N}", upgrade, NO_ANSWER, "", "", true,
         "Received invalid WS request (client id refused), URI = /ws/x/a\\x0ab/"},
        {"GET", "/ws/x/a%7Fb/{N}", upgrade, NO_ANSWER, "", "", true, ""},
    };
    // A connection made first keeps the prefix it was given, whatever later requests say.
    const std::size_t made = receivedConnections().size() + 1;
    ASSERT_EQ(openWebSocket("/app/ws/x/C/" + freshNonce()).status, 101);
    ASSERT_TRUE(waitUntil([&] { return receivedConnections().size() == made; }));

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        bridgeLog->clear();
        const std::string nonce = freshNonce();
        const Answer answer = rawRequest(c.method, replaceNonce(c.path, nonce), c.headers);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.versionHeader, c.versionHeader);
        EXPECT_EQ(getJsBridgeNonce() != nonce, c.nonceUsedUp);
        issued.insert(getJsBridgeNonce());
        if (*c.line != '\0') {
            EXPECT_TRUE(bridgeLog->contains(c.line)) << bridgeLog->text();
        }
    }
    EXPECT_EQ(receivedConnections().size(), made);
    EXPECT_EQ(receivedConnections().back().pathPrefix, "/app");
}

TEST_F(JsBridgeTest, TwoPagesRacingWithOneNonceGetExactlyOneConnection) {
    for (int round = 0; round < 50; ++round) {
        const std::string path = "/ws/x/C/" + freshNonce();
        std::atomic<int> ready{0};
        std::atomic<int> upgraded{0};
        std::atomic<int> unanswered{0};
        auto page = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            const int status = openWebSocket(path).status;
            if (status == 101) upgraded.fetch_add(1);
            if (status == NO_ANSWER) unanswered.fetch_add(1);
        };
        std::thread first(page);
        std::thread second(page);
        first.join();
        second.join();
        issued.insert(getJsBridgeNonce());
        EXPECT_EQ(upgraded.load(), 1) << "round " << round;
        EXPECT_EQ(unanswered.load(), 1) << "round " << round;
    }
}

TEST(JsBridgeRules, WsSegmentIsTheLastWsWithTwoDirectoriesAfterIt) {
    const struct {
        const char* path;
        int index;
    } cases[] = {
        {"/ws/x/C/N", 0},   {"/ws/x/y", -1},         {"/app/ws/x/C/N", 1},    {"/ws/ws/x/C/N", 1},
        {"/ws/x/ws/N", 0},  {"//ws//x/C/N", 0},      {"/ws/./x/C/N", 0},      {"/a/../ws/x/C/N", 0},
        {"/ws/x/../C/N", -1}, {"/a/ws/x/C", -1},     {"", -1},                {"ws/x/C/N", 0},
        {"/ws/a/b/", 0},    {"/WS/x/C/N", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(findWsSegment(c.path), c.index) << c.path;
}

TEST(JsBridgeRules, FilterAnswersMethodThenPeerThenPath) {
    const struct {
        const char* method;
        const char* peer;
        const char* path;
        int status;
    } cases[] = {
        {"GET", "127.0.0.1", "/ws/x/C/N", 0},
        {"HEAD", "127.0.0.1", "/ws/x/C/N", 0},
        {"POST", "127.0.0.1", "/app/ws/x/C/N", 0},
        {"get", "127.0.0.1", "/ws/x/C/N", 405},
        {"PUT", "10.0.0.1", "/nothing", 405},
        {"OPTIONS", "127.0.0.1", "/ws/x/C/N", 405},
        {"GET", "10.0.0.1", "/ws/x/C/N", 403},
        {"GET", "192.168.1.20", "/nothing", 403},
        {"GET", "::1", "/ws/x/C/N", 0},
        {"GET", "not an address", "/ws/x/C/N", 403},
        {"GET", "127.0.0.1", "/ws/x/y", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsBridgeFilterStatus(c.method, c.peer, c.path), c.status) << c.method << " " << c.peer << c.path;
    EXPECT_EQ(jsBridgeErrorBody(403), R"({"success": false, "error": "Forbidden"})");
}

TEST(JsBridgeRules, LoggedPathLeavesOutTheLastSegmentAndEscapesControls) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/ws/x/C/N", "/ws/x/C/"},  {"/ws/x/C/N/", "/ws/x/C/"}, {"/ws/x/C/N//", "/ws/x/C/"},
        {"/ws/x/C/N?n=N", "/ws/x/C/"}, {"N", ""},              {"/a\r\nb/N", "/a\\x0d\\x0ab/"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsBridgeLoggablePath(c.path), c.shown) << c.path;
}

TEST(JsBridgeRules, ClientIdGoesIntoUrlsAsOneEncodedSegment) {
    const struct {
        std::string id;
        bool valid;
        const char* encoded;
    } cases[] = {
        {"0f3c-Ab_9.~", true, "0f3c-Ab_9.~"},
        {"a/b?c#d", true, "a%2Fb%3Fc%23d"},
        {"x y%z&=+", true, "x%20y%25z%26%3D%2B"},
        {"\xc3\xa9", true, "%C3%A9"},
        {std::string(256, 'i'), true, nullptr},
        {std::string(257, 'i'), false, nullptr},
        {"", false, ""},
        {".", false, "."},
        {"..", false, ".."},
        {"a\nb", false, "a%0Ab"},
        {std::string("a\0b", 3), false, "a%00b"},
        {"a\x7f", false, "a%7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isValidClientId(c.id), c.valid);
        if (c.encoded != nullptr) {
            EXPECT_EQ(encodePathSegment(c.id), c.encoded);
        }
    }
}

TEST(JsBridgeRules, NonceIsUsedUpByItsFirstPresentationOnly) {
    const std::string nonce = renewJsBridgeNonce();
    EXPECT_EQ(nonce.size(), 43u);
    EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_FALSE(consumeJsBridgeNonce(""));
    EXPECT_FALSE(consumeJsBridgeNonce(nonce.substr(0, 42)));
    EXPECT_FALSE(consumeJsBridgeNonce(nonce + "x"));
    EXPECT_EQ(getJsBridgeNonce(), nonce);
    EXPECT_TRUE(consumeJsBridgeNonce(nonce));
    EXPECT_FALSE(consumeJsBridgeNonce(nonce));
    EXPECT_NE(getJsBridgeNonce(), nonce);
    EXPECT_FALSE(getJsBridgeNonce().empty());
}

}  // namespace
}  // namespace orv
