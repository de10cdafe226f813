// The js-bridge: the local HTTP server on 127.0.0.1 (port chosen by the
// system) through which the server's page in the browser view opens its
// WebSocket to the native client.
//
// The page asks for <prefix>/ws/<any>/<client id>/<nonce>. Wrong methods,
// peers off the loopback interface and paths without "ws" and two further
// segments get 405, 403 or 400 with a short JSON body; a request with a
// missing or wrong nonce, or an unusable client id, gets no answer and its
// connection is closed. An accepted request uses the nonce up, completes the
// handshake and hands the socket, the client id and its own path prefix to
// the central event thread (NativeClientWebSocketEvent).
//
// The nonce is a run-time secret: it is tested and used up under one lock and
// compared in constant time, and no log line shows the last segment of a
// request path, where the nonce stands.
//
// Threading: the HTTP server's accepting thread and pooled workers run the
// factory and handlers, several requests at once. The start and stop are the
// owner's calls (start-up and shutdown). The nonce is a guarded text that any
// thread may renew or read; jsBridgePort is written by the start only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>

namespace orv {

/// The bound port after a start; 0 before. The browser view puts it into its user agent.
extern std::atomic<uint16_t> jsBridgePort;

/// The js-bridge server. It has no state of its own: the listening socket and
/// the HTTP server are the process's one instance of each.
class JsBridge {
public:
    /// Binds 127.0.0.1 with a system-chosen port (backlog 64), records the port
    /// and starts the HTTP server (a server of an earlier start is replaced).
    /// False, with an error line, when the socket cannot be bound or listened on.
    bool startJsBridgeServer();
    /// Stops accepting and ends the connections; the server object stays. True.
    bool stopJsBridgeServer();
    /// Stops all connections without aborting requests in progress, then
    /// releases the server and the listening socket.
    void destroyJsBridgeServer();
};

/// Replaces the nonce by a new random token (43 URL-safe Base64 characters) and returns it.
std::string renewJsBridgeNonce();
/// The current nonce; empty before the first renewal.
std::string getJsBridgeNonce();
/// When `token` equals the current, non-empty nonce (compared in constant
/// time): renews the nonce and gives true. Both under one lock, so of callers
/// presenting the same nonce exactly one succeeds.
bool consumeJsBridgeNonce(const std::string& token);

/// The index of the last directory "ws" followed by at least two more
/// directories; -1 when there is none or the path has fewer than three.
/// Directories are the path's segments before its last "/" (empty segments
/// and "." skipped, ".." removing the one before).
int findWsSegment(const std::string& path);
/// True for exactly "GET", "POST" and "HEAD".
bool isAllowedMethod(const std::string& method);

/// What the request filter answers: 405 for a method that is not allowed,
/// 403 for a peer off the loopback interface, 400 for a path without a "ws"
/// directory with two more after it, 0 to hand the request to the WebSocket
/// handler.
int jsBridgeFilterStatus(const std::string& method, const std::string& peerHost, const std::string& path);
/// The JSON body of a refusal: {"success": false, "error": "<reason phrase>"}.
std::string jsBridgeErrorBody(int status);
/// The path as log lines show it: without its query and its last segment, with
/// control characters and bytes outside printable ASCII escaped.
std::string jsBridgeLoggablePath(const std::string& path);

/// True for a client id that may go into server URLs: not empty, at most 256
/// bytes, no control characters, not "." or "..".
bool isValidClientId(const std::string& clientId);
/// The text as one URL path segment: every byte other than letters, digits
/// and "-", ".", "_", "~" written as "%" and two upper-case hex digits.
std::string encodePathSegment(const std::string& text);

/// Hands each request to an error handler or to the WebSocket handler.
class RequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;
};

/// Answers a refused request with its status and a JSON body.
class SimpleErrorHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit SimpleErrorHandler(int status) : status(status) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

    const int status;
};

/// Checks the nonce and the client id, accepts the WebSocket and posts it to
/// the central event thread.
class WebSocketRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};

}  // namespace orv
