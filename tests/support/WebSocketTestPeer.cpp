#include "support/WebSocketTestPeer.h"

#include <sys/socket.h>

#include <chrono>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

namespace orv::test {

namespace {

class PeerHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit PeerHandler(WebSocketTestPeer& peer) : peer_(peer) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        std::shared_ptr<PeerConnection> connection;
        try {
            auto socket = std::make_unique<Poco::Net::WebSocket>(request, response);
            socket->setMaxPayloadSize(64 * 1024 * 1024);
            connection = std::make_shared<PeerConnection>(std::move(socket));
            connection->path = request.getURI();
        } catch (const Poco::Exception&) {
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
            response.setContentLength(0);
            response.send();
            return;
        }
        peer_.offer(connection);
        connection->waitReleased();
    }

private:
    WebSocketTestPeer& peer_;
};

class PeerHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit PeerHandlerFactory(WebSocketTestPeer& peer) : peer_(peer) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new PeerHandler(peer_);
    }

private:
    WebSocketTestPeer& peer_;
};

}  // namespace

PeerConnection::PeerConnection(std::unique_ptr<Poco::Net::WebSocket> socket) : socket_(std::move(socket)) {}

PeerConnection::~PeerConnection() = default;

void PeerConnection::send(const std::string& payload, int flags) {
    socket_->sendFrame(payload.data(), static_cast<int>(payload.size()), flags);
}

void PeerConnection::sendClose(unsigned short status, const std::string& reason) {
    std::string payload;
    payload += static_cast<char>(status >> 8);
    payload += static_cast<char>(status & 0xff);
    payload += reason;
    send(payload, Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_CLOSE);
}

PeerFrame PeerConnection::receive(int timeoutMs) {
    socket_->setReceiveTimeout(Poco::Timespan(static_cast<long>(timeoutMs) * 1000));
    Poco::Buffer<char> buffer(0);
    PeerFrame frame;
    const int n = socket_->receiveFrame(buffer, frame.flags);
    if (n > 0) frame.payload.assign(buffer.begin(), static_cast<std::size_t>(n));
    return frame;
}

void PeerConnection::dropTcp(bool reset) {
    if (reset) {
        socket_->setLinger(true, 0);
    } else {
        socket_->shutdownSend();
    }
    socket_->close();
}

void PeerConnection::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
}

bool PeerConnection::waitReleased() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return released_; });
    return true;
}

WebSocketTestPeer::WebSocketTestPeer() {
    start(Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)));
}

std::unique_ptr<WebSocketTestPeer> WebSocketTestPeer::dualStack() {
    std::unique_ptr<WebSocketTestPeer> peer(new WebSocketTestPeer(NoStart{}));
    Poco::Net::ServerSocket socket;
    socket.bind6(Poco::Net::SocketAddress("::", 0), true, false);
    socket.listen(64);
    peer->start(socket);
    return peer;
}

WebSocketTestPeer::WebSocketTestPeer(const std::string& certFile, const std::string& keyFile) {
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::SERVER_USE, keyFile, certFile, "", Poco::Net::Context::VERIFY_NONE);
    start(Poco::Net::SecureServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context));
}

void WebSocketTestPeer::start(Poco::Net::ServerSocket socket) {
    port_ = socket.address().port();
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(16);
    params->setKeepAlive(false);
    server_ = std::make_unique<Poco::Net::HTTPServer>(new PeerHandlerFactory(*this), socket, params);
    server_->start();
}

WebSocketTestPeer::~WebSocketTestPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : all_) c->release();
    }
    server_->stopAll(true);
}

void WebSocketTestPeer::offer(const std::shared_ptr<PeerConnection>& connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(connection);
    all_.push_back(connection);
    cv_.notify_all();
}

std::shared_ptr<PeerConnection> WebSocketTestPeer::accept(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !pending_.empty(); }))
        return nullptr;
    auto c = pending_.front();
    pending_.pop_front();
    return c;
}

std::unique_ptr<Poco::Net::WebSocket> connectPlainWebSocket(unsigned short port, const std::string& path,
                                                            const std::string& host) {
    Poco::Net::HTTPClientSession session(host, port);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPRequest::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    auto socket = std::make_unique<Poco::Net::WebSocket>(session, request, response);
    socket->setMaxPayloadSize(64 * 1024 * 1024);
    return socket;
}

std::unique_ptr<Poco::Net::WebSocket> connectSecureWebSocket(const std::string& host, unsigned short port,
                                                             Poco::Net::Context::Ptr context,
                                                             const std::string& path) {
    std::unique_ptr<Poco::Net::HTTPSClientSession> session =
        context ? std::make_unique<Poco::Net::HTTPSClientSession>(host, port, context)
                : std::make_unique<Poco::Net::HTTPSClientSession>(host, port);
    session->setTimeout(Poco::Timespan(20, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPRequest::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    auto socket = std::make_unique<Poco::Net::WebSocket>(*session, request, response);
    socket->setMaxPayloadSize(64 * 1024 * 1024);
    return socket;
}

}  // namespace orv::test
