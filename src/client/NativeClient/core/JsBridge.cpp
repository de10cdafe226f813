#include "client/NativeClient/core/JsBridge.h"

#include <memory>
#include <mutex>
#include <vector>

#include <openssl/crypto.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include "client/NativeClient/core/NativeClient.h"
#include "client/NativeClient/core/NativeClientEvents.h"
#include "common/core/OrvLogComponents.h"
#include "common/core/OrvLogger.h"
#include "common/core/OrvMutex.h"
#include "common/net/OrvMessage.h"
#include "common/net/OrvWebSocket.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

std::atomic<uint16_t> jsBridgePort{0};

namespace {

constexpr std::size_t MAX_CLIENT_ID_BYTES = 256;
constexpr std::size_t MAX_LOGGED_PATH_BYTES = 512;

std::mutex nonceMutex;
std::string jsBridgeNonce;

struct BridgeServer {
    std::mutex mutex;
    std::unique_ptr<Poco::Net::ServerSocket> socket;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};

// The server is released at process exit. POCO's default thread pool, which
// the server's connections run on, is made first so that it outlives it.
BridgeServer& bridgeServer() {
    Poco::ThreadPool::defaultPool();
    static BridgeServer state;
    return state;
}

// The directories of a path: its segments before the last "/", with empty
// segments and "." skipped and ".." removing the directory before it.
std::vector<std::string> pathDirectories(const std::string& path) {
    std::vector<std::string> directories;
    const std::size_t end = path.rfind('/');
    if (end == std::string::npos) return directories;
    std::size_t pos = 0;
    while (pos <= end) {
        const std::size_t next = path.find('/', pos);
        const std::string segment = path.substr(pos, next - pos);
        if (segment == "..") {
            if (!directories.empty()) directories.pop_back();
        } else if (!segment.empty() && segment != ".") {
            directories.push_back(segment);
        }
        pos = next + 1;
    }
    return directories;
}

int lastWsIndex(const std::vector<std::string>& directories) {
    const int count = static_cast<int>(directories.size());
    for (int i = count - 3; i >= 0; --i)
        if (directories[i] == "ws") return i;
    return -1;
}

std::string uriPathOrEmpty(const std::string& uri) {
    try {
        return Poco::URI(uri).getPath();
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

[[noreturn]] void refuseRequest() {
    throw Poco::Net::WebSocketException("Refused js-bridge request", Poco::Net::WebSocket::WS_ERR_UNAUTHORIZED);
}

}  // namespace

bool JsBridge::startJsBridgeServer() {
    ORV_LOG_DEBUG("Starting js-bridge server");
    BridgeServer& state = bridgeServer();
    uint16_t port = 0;
    try {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto socket = std::make_unique<Poco::Net::ServerSocket>();
        socket->bind(Poco::Net::SocketAddress("127.0.0.1", 0), false);
        socket->listen(64);
        port = socket->address().port();
        if (state.server) {
            state.server->stop();
            state.server.reset();
        }
        state.server = std::make_unique<Poco::Net::HTTPServer>(new RequestHandlerFactory, *socket,
                                                               new Poco::Net::HTTPServerParams);
        state.socket = std::move(socket);
        state.server->start();
    } catch (const Poco::Exception& e) {
        logError("JsBridge: Can't start js-bridge server: " + e.displayText());
        return false;
    }
    jsBridgePort.store(port);
    ORV_LOG_DEBUG_C(LOG_NET | LOG_SMGNT, "JsBridge: Started js-bridge server on local port " + std::to_string(port));
    return true;
}

bool JsBridge::stopJsBridgeServer() {
    ORV_LOG_DEBUG("JsBridge: Shutting down");
    BridgeServer& state = bridgeServer();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.server) state.server->stop();
    return true;
}

void JsBridge::destroyJsBridgeServer() {
    BridgeServer& state = bridgeServer();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.server) state.server->stopAll(false);
    state.server.reset();
    state.socket.reset();
}

std::string renewJsBridgeNonce() {
    std::lock_guard<std::mutex> lock(nonceMutex);
    jsBridgeNonce.clear();
    jsBridgeNonce = createRandomToken();
    return jsBridgeNonce;
}

std::string getJsBridgeNonce() {
    std::lock_guard<std::mutex> lock(nonceMutex);
    return jsBridgeNonce;
}

bool consumeJsBridgeNonce(const std::string& token) {
    std::lock_guard<std::mutex> lock(nonceMutex);
    if (jsBridgeNonce.empty() || token.size() != jsBridgeNonce.size()) return false;
    if (CRYPTO_memcmp(token.data(), jsBridgeNonce.data(), token.size()) != 0) return false;
    // Used up before the new one is made: should that fail, no nonce is valid.
    jsBridgeNonce.clear();
    jsBridgeNonce = createRandomToken();
    return true;
}

int findWsSegment(const std::string& path) { return lastWsIndex(pathDirectories(path)); }

bool isAllowedMethod(const std::string& method) { return method == "GET" || method == "POST" || method == "HEAD"; }

int jsBridgeFilterStatus(const std::string& method, const std::string& peerHost, const std::string& path) {
    if (!isAllowedMethod(method)) return Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED;
    Poco::Net::IPAddress peer;
    if (!Poco::Net::IPAddress::tryParse(peerHost, peer) || !peer.isLoopback())
        return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
    if (findWsSegment(path) < 0) return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
    return 0;
}

std::string jsBridgeErrorBody(int status) {
    const std::string& reason =
        Poco::Net::HTTPResponse::getReasonForStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    return "{\"success\": false, \"error\": \"" + reason + "\"}";
}

std::string jsBridgeLoggablePath(const std::string& path) {
    std::string shown = path.substr(0, path.find('?'));
    while (!shown.empty() && shown.back() == '/') shown.pop_back();
    const std::size_t lastSlash = shown.rfind('/');
    shown.erase(lastSlash == std::string::npos ? 0 : lastSlash + 1);
    return escapeForLog(shown, MAX_LOGGED_PATH_BYTES);
}

bool isValidClientId(const std::string& clientId) {
    if (clientId.empty() || clientId.size() > MAX_CLIENT_ID_BYTES) return false;
    if (clientId == "." || clientId == "..") return false;
    for (unsigned char c : clientId)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string encodePathSegment(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0f];
        }
    }
    return encoded;
}

Poco::Net::HTTPRequestHandler* RequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest& request) {
    const std::string& method = request.getMethod();
    const std::string path = isAllowedMethod(method) ? uriPathOrEmpty(request.getURI()) : request.getURI();
    const int status = jsBridgeFilterStatus(method, request.clientAddress().host().toString(), path);
    if (status == 0) return new WebSocketRequestHandler;
    logWarning("Blocking HTTP " + escapeForLog(method, 64) + " request from: '" + jsBridgeLoggablePath(path) +
               "', Status: " + std::to_string(status));
    return new SimpleErrorHandler(status);
}

void SimpleErrorHandler::handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) {
    const std::string body = jsBridgeErrorBody(status);
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/json");
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send() << body;
}

void WebSocketRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                            Poco::Net::HTTPServerResponse& response) {
    try {
        const std::string path = uriPathOrEmpty(request.getURI()) + "/";
        const std::string shown = jsBridgeLoggablePath(path);
        const std::vector<std::string> directories = pathDirectories(path);
        const int count = static_cast<int>(directories.size());
        const int ws = count < 4 ? -1 : lastWsIndex(directories);
        if (ws < 0) {
            logError("Received invalid WS request, URI = " + shown);
            refuseRequest();
        }
        // The directory right after "ws" is not interpreted.
        if (ws + 3 >= count || !consumeJsBridgeNonce(directories[ws + 3])) {
            logError("Received invalid WS request (nonce outdated), URI = " + shown);
            refuseRequest();
        }
        const std::string& clientId = directories[ws + 2];
        if (!isValidClientId(clientId)) {
            logError("Received invalid WS request (client id refused), URI = " + shown);
            refuseRequest();
        }
        // Recorded only for a request whose nonce was accepted, and carried
        // with its own connection; each segment in its URL form.
        std::string pathPrefix;
        for (int i = 0; i < ws; ++i) pathPrefix += "/" + encodePathSegment(directories[i]);
        ORV_LOG_DEBUG("Received server pathPrefix: '" + pathPrefix + "'");

        auto socket = std::make_unique<Poco::Net::WebSocket>(request, response);
        ORV_LOG_DEBUG("Got URI " + shown + ", client id " + clientId);
        socket->setNoDelay(true);
        auto wrapper = std::make_unique<OrvWebSocket>(socket.release(), false, false, std::string());
        ORV_LOG_DEBUG_C(LOG_NET | LOG_SMGNT, "WebSocketRequestHandler: Connected WebSocket to " + wrapper->peerAddress);
        NativeClient::instance()->postEvent(new NativeClientWebSocketEvent(std::move(wrapper), clientId, pathPrefix));
    } catch (const Poco::Net::WebSocketException& e) {
        logWarning(e.displayText());
        switch (e.code()) {
        case Poco::Net::WebSocket::WS_ERR_HANDSHAKE_UNSUPPORTED_VERSION:
            response.set("Sec-WebSocket-Version", Poco::Net::WebSocket::WEBSOCKET_VERSION);
            [[fallthrough]];
        case Poco::Net::WebSocket::WS_ERR_NO_HANDSHAKE:
        case Poco::Net::WebSocket::WS_ERR_HANDSHAKE_NO_VERSION:
        case Poco::Net::WebSocket::WS_ERR_HANDSHAKE_NO_KEY:
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
            response.setContentLength(0);
            response.send();
            break;
        default:
            // No answer; the connection is closed rather than left waiting for
            // another request on a worker thread.
            response.setKeepAlive(false);
            break;
        }
    }
}

}  // namespace orv
